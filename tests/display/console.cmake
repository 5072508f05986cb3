# The console example in a real window: keys typed through XTest reach the prompt line,
# and Enter echoes the line on standard output.
if(TARGET console_example)
  find_package(X11 REQUIRED)
  kestrum_add_test(console_display_tests LABEL display TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_display_test.cpp
    LIBS kestrum kestrum_testing kestrum_process_support kestrum_x11_window_driver X11::X11 X11::Xtst
    ARGS $<TARGET_FILE:console_example>)
  add_dependencies(console_display_tests console_example)
endif()
