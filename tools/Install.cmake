# Install rules: `cmake --install BUILD --prefix P` puts the four programs in P/bin, and each
# companion command (its script and its Python package) in P/lib/floorsuite/<command>/ with
# a link P/bin/<command> to its script.  The scripts find their packages beside their real
# path, and floorstudy finds the programs in P/bin, so the commands work from any folder.
install(TARGETS platemodes platetrans roomspl panelpwl RUNTIME DESTINATION bin)

foreach(command floorplot floorrate floorstudy)
  set(folder ${PROJECT_SOURCE_DIR}/tools/${command})
  if(NOT EXISTS ${folder}/${command})
    continue()   # a companion not in this tree is simply not installed
  endif()
  install(DIRECTORY ${folder}/ DESTINATION lib/floorsuite/${command} USE_SOURCE_PERMISSIONS
          PATTERN tests EXCLUDE PATTERN doc EXCLUDE PATTERN __pycache__ EXCLUDE
          PATTERN "*.pyc" EXCLUDE)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(REMOVE \"\${bin}/${command}\")
    file(CREATE_LINK ../lib/floorsuite/${command}/${command} \"\${bin}/${command}\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/${command} -> ../lib/floorsuite/${command}/${command}\")")
endforeach()
