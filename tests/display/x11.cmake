# The X11 window and the OpenGL renderer on a real display (Xvfb with Mesa's software
# OpenGL under ./test.sh).
if(WIN32)
  return()
endif()
find_package(X11 REQUIRED)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
# Child processes and polling, shared with the endurance tests; no X11 and no GoogleTest.
add_library(kestrum_process_support STATIC ${CMAKE_CURRENT_LIST_DIR}/process_support.cpp)
target_include_directories(kestrum_process_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kestrum_process_support PUBLIC kestrum_window_driver)
# Finding, closing and reading the engine's window on a display of the caller's; unlike
# kestrum_x11_display_support it opens no connection and sets no X error handler.
add_library(kestrum_x11_window_helpers STATIC ${CMAKE_CURRENT_LIST_DIR}/x11_window_helpers.cpp)
target_include_directories(kestrum_x11_window_helpers PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kestrum_x11_window_helpers PUBLIC X11::X11)

# Keys, pointer, wheel and pictures of a window through XTest (see tests/support/window_driver.h).
add_library(kestrum_x11_window_driver STATIC ${CMAKE_CURRENT_LIST_DIR}/x11_window_driver.cpp)
target_link_libraries(kestrum_x11_window_driver PUBLIC kestrum_window_driver kestrum_x11_window_helpers X11::Xtst)

add_library(kestrum_x11_display_support STATIC ${CMAKE_CURRENT_LIST_DIR}/x11_display_support.cpp)
target_include_directories(kestrum_x11_display_support PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(kestrum_x11_display_support
  PUBLIC kestrum_process_support kestrum_x11_window_driver X11::X11 X11::Xtst GTest::gtest)

# The key map needs no display: it only translates key symbols.
kestrum_add_test(x11_key_map_tests LABEL unit TIMEOUT 30
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/x11_key_map_test.cpp ${PROJECT_SOURCE_DIR}/platform/linux/key_map.cpp
  LIBS kestrum)
target_include_directories(x11_key_map_tests PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/platform/linux)

# A server gone under a write: the guard on a socket pair, no display needed.
kestrum_add_test(x11_broken_pipe_tests LABEL unit TIMEOUT 30
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/x11_broken_pipe_test.cpp
  LIBS kestrum_os_x11 kestrum)
target_include_directories(x11_broken_pipe_tests PRIVATE ${PROJECT_SOURCE_DIR}/os/x11)

kestrum_add_test(x11_window_tests LABEL display TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/x11_window_test.cpp
  LIBS kestrum_window_internals kestrum_x11_display_support)

kestrum_add_test(renderer_display_tests LABEL display TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer_display_test.cpp
  LIBS kestrum_window_internals kestrum_x11_display_support)

kestrum_add_test(x11_input_tests LABEL display TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/x11_input_test.cpp
  LIBS kestrum_window_internals kestrum_x11_display_support)

# The viewer binary itself: it runs with the working directory of the tests (the source
# tree, which holds objs/mountains.obj).
if(TARGET viewer)
  kestrum_add_test(x11_viewer_tests LABEL display TIMEOUT 90
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/x11_viewer_test.cpp
    LIBS kestrum_x11_display_support OpenGL::GL
    ARGS $<TARGET_FILE:viewer>)
  add_dependencies(x11_viewer_tests viewer)

  # Run by ./test.sh in the ThreadSanitizer build, where the viewer is instrumented. A
  # deadline only: about a minute on a quiet machine, ten times that with its cores busy.
  kestrum_add_test(x11_viewer_threads_tests LABEL tsan OWN_DISPLAY TIMEOUT 1200
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/x11_viewer_tsan_test.cpp
    LIBS kestrum_x11_display_support
    ARGS $<TARGET_FILE:viewer> ${CMAKE_CURRENT_LIST_DIR}/x11_viewer_tsan.supp)
  add_dependencies(x11_viewer_threads_tests viewer)

  # The X server killed under the running viewer, at many moments: exit code 1 and one
  # line, never a crash or a hang. The script starts a server of its own each round.
  add_test(NAME x11_display_loss_tests
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/x11_display_loss_test.sh $<TARGET_FILE:viewer> 12
      ${PROJECT_SOURCE_DIR}/objs/mountains.obj)
  set_tests_properties(x11_display_loss_tests PROPERTIES LABELS display TIMEOUT 180)
endif()

# Full screen, scale, title and a fixed size at run time, under a window manager.
kestrum_add_test(x11_window_control_tests LABEL display WINDOW_MANAGER TIMEOUT 90
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/x11_window_control_test.cpp
  LIBS kestrum_window_internals kestrum_x11_display_support)
