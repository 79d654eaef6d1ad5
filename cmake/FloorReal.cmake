# Libraries built over the real type of floatmath/real.hpp, once in each precision.
#
#   floor_real_library(NAME source ... [REAL library ...] [LIBS library ...] [INCLUDE folder])
#
# makes NAME_r32 (every real a float) and NAME_r64 (every real a double) from the same sources,
# and NAME as another name of NAME_r32 (the build the tests and the benchmarks use unless they
# ask for the other).  REAL names libraries that are built over the real type too: each build
# links theirs of its own precision.  LIBS names libraries built once (records, floor_team,
# floatmath), which both builds link.  FLOOR_REAL_BITS goes with each build to whatever links
# it, so a test linking NAME_r64 is compiled in 64 bits; an executable that links both builds
# (a program's main) takes them with $<LINK_ONLY:...> and compiles in neither.  INCLUDE is the
# folder its users include its headers from (default: the library's own folder; a program
# library gives the project's root, so that its headers are named with it, "platetrans/deck.hpp").
function(floor_real_library name)
  cmake_parse_arguments(R "" "INCLUDE" "REAL;LIBS" ${ARGN})
  if(NOT R_INCLUDE)
    set(R_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  foreach(bits 32 64)
    set(target ${name}_r${bits})
    add_library(${target} ${R_UNPARSED_ARGUMENTS})
    target_compile_definitions(${target} PUBLIC FLOOR_REAL_BITS=${bits})
    target_include_directories(${target} PUBLIC ${R_INCLUDE})
    set(real_libraries)
    foreach(library IN LISTS R_REAL)
      list(APPEND real_libraries ${library}_r${bits})
    endforeach()
    target_link_libraries(${target} PUBLIC ${real_libraries} ${R_LIBS})
    floor_strict_float(${target})
  endforeach()
  add_library(${name} ALIAS ${name}_r32)
endfunction()

# Links an executable with both builds of the given libraries without taking either's
# precision: the executable's own sources include no header over the real type.
function(floor_link_both_precisions target)
  foreach(library IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE $<LINK_ONLY:${library}_r32> $<LINK_ONLY:${library}_r64>)
  endforeach()
endfunction()
