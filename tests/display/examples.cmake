# Each example, and the viewer, in a real window: it draws, F12 saves a screenshot and
# says where, closing the window ends it; the input example shows keys, buttons and wheel.
set(example_programs)
foreach(target drawing_example layers_example input_example console_example sprites_example viewer)
  if(TARGET ${target})
    list(APPEND example_programs ${target}=$<TARGET_FILE:${target}>)
  endif()
endforeach()
if(example_programs AND NOT WIN32)
  find_package(X11 REQUIRED)
  kestrum_add_test(examples_display_tests LABEL display TIMEOUT 300
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/examples_display_test.cpp
    LIBS kestrum kestrum_testing kestrum_golden kestrum_process_support kestrum_x11_window_driver
      X11::X11 X11::Xtst
    ARGS ${example_programs})
  foreach(program IN LISTS example_programs)
    string(REGEX REPLACE "=.*" "" target "${program}")
    add_dependencies(examples_display_tests ${target})
  endforeach()
endif()
