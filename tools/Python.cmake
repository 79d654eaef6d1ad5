# FLOORSUITE_PYTHON: the Python 3 the companion commands and their tests run on.  Configuring
# names it in tools/configured-python, where the in-tree commands (tools/floorplot/floorplot,
# ...) look first; an install names it beside the installed package the same way.
include_guard(GLOBAL)
if(DEFINED FLOORPLOT_PYTHON AND NOT DEFINED FLOORSUITE_PYTHON)
  set(floorsuite_python_default ${FLOORPLOT_PYTHON})   # the name this setting had before
else()
  set(floorsuite_python_default /usr/bin/python3)
endif()
set(FLOORSUITE_PYTHON ${floorsuite_python_default} CACHE FILEPATH
    "Python 3 interpreter with numpy, scipy and matplotlib, for the companion commands")
file(CONFIGURE OUTPUT ${PROJECT_SOURCE_DIR}/tools/configured-python
     CONTENT "${FLOORSUITE_PYTHON}\n")
