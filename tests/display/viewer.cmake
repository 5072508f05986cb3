# The viewer program in a window: the mountains on screen, held keys, a missing mesh and
# a missing display.
if(TARGET viewer AND NOT WIN32)
  find_package(X11 REQUIRED)
  kestrum_add_test(viewer_display_tests LABEL display TIMEOUT 180
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/viewer_display_test.cpp
    LIBS kestrum kestrum_testing kestrum_golden kestrum_process_support kestrum_x11_window_driver
      X11::X11 X11::Xtst
    ARGS $<TARGET_FILE:viewer>)
  add_dependencies(viewer_display_tests viewer)
endif()
