# The stack of layers as libraries: each layer is one static library that links only the
# layers below it.
#
# A static library never checks its own undefined symbols, and the final link of a program
# that has every layer resolves a call up the stack silently. So each layer also gets a link
# check, built with everything else: a program that takes every object of the layer and, for
# the rest, only what the layers below define. A call up the stack, even through a
# hand-written declaration, leaves a symbol undefined and fails that link.

set(YARNLOOM_LINK_CHECK_MAIN ${CMAKE_CURRENT_LIST_DIR}/link_check_main.cpp)

# Sources are picked up by folder so that adding a file needs no edit here:
# foo.cpp is library code, foo_test.cpp a unit test, foo_fuzz.cpp a fuzz target,
# foo_bench.cpp a benchmark.
function(yarnloom_sources out)
  set(found)
  foreach(dir ${ARGN})
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND found ${files})
  endforeach()
  list(FILTER found EXCLUDE REGEX "_(test|fuzz|bench)\\.cpp$")
  list(FILTER found EXCLUDE REGEX "/main\\.cpp$")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# yarnloom_layer(<name> DIRS <folder>... [BELOW <layer>...]): the library <name> of the
# folders' sources, linking the layers named below it, and its link check <name>_link_check.
function(yarnloom_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "DIRS;BELOW")
  yarnloom_sources(sources ${LAYER_DIRS})
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${LAYER_BELOW})
  add_executable(${name}_link_check ${YARNLOOM_LINK_CHECK_MAIN})
  target_link_libraries(${name}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
endfunction()
