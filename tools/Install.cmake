# Install rules: `cmake --install BUILD --prefix P` puts the four programs in P/bin, and the
# package floorsuite with its launcher in P/lib/floorsuite/ (launch, start.py, configured-python, floorsuite/, and
# each command's script in <command>/<command>), with a link P/bin/<command> to that script.
# The launcher finds the package beside its real path, and floorstudy finds the programs in
# P/bin, so the commands work from any folder.
include(${CMAKE_CURRENT_LIST_DIR}/Python.cmake)
set(floorsuite_tools ${PROJECT_SOURCE_DIR}/tools)

install(TARGETS platemodes platetrans roomspl panelpwl RUNTIME DESTINATION bin)

set(floorsuite_home lib/floorsuite)
install(PROGRAMS ${floorsuite_tools}/launch DESTINATION ${floorsuite_home})
install(FILES ${floorsuite_tools}/start.py ${floorsuite_tools}/configured-python
        DESTINATION ${floorsuite_home})
install(DIRECTORY ${floorsuite_tools}/floorsuite DESTINATION ${floorsuite_home}
        PATTERN __pycache__ EXCLUDE PATTERN "*.pyc" EXCLUDE)
foreach(command floorplot floorrate floorstudy floormodel)
  install(PROGRAMS ${floorsuite_tools}/${command}/${command}
          DESTINATION ${floorsuite_home}/${command})
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(REMOVE \"\${bin}/${command}\")
    file(CREATE_LINK ../${floorsuite_home}/${command}/${command} \"\${bin}/${command}\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/${command} -> ../${floorsuite_home}/${command}/${command}\")")
endforeach()
