# The window's composition: the headless backend's picture of a still scene against the
# same scene in a window on Mesa.
if(NOT WIN32)
  add_executable(composition_scene ${CMAKE_CURRENT_LIST_DIR}/composition_scene.cpp)
  target_link_libraries(composition_scene PRIVATE kestrum)
  find_package(X11 REQUIRED)
  kestrum_add_test(composition_display_tests LABEL display TIMEOUT 180
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/composition_display_test.cpp
    LIBS kestrum kestrum_testing kestrum_golden kestrum_process_support kestrum_x11_window_driver X11::X11
    ARGS $<TARGET_FILE:composition_scene>)
  add_dependencies(composition_display_tests composition_scene)
endif()
