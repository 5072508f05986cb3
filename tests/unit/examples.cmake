# The first frame of each example, with the headless backend, against its golden image.
set(example_programs)
foreach(name drawing layers input console sprites)
  if(TARGET ${name}_example)
    list(APPEND example_programs ${name}=$<TARGET_FILE:${name}_example>)
  endif()
endforeach()
if(example_programs AND NOT WIN32)
  kestrum_add_test(examples_golden_tests LABEL unit TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/examples_golden_test.cpp
    LIBS kestrum kestrum_golden
    ARGS ${example_programs})
  foreach(program IN LISTS example_programs)
    string(REGEX REPLACE "=.*" "_example" target "${program}")
    add_dependencies(examples_golden_tests ${target})
  endforeach()
endif()
