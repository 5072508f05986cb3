# The renderer's OpenGL call sequences, against a recording stand-in for OpenGL and the
# context backend: no libGL and no display.
kestrum_add_test(renderer_tests LABEL unit TIMEOUT 60
  SOURCES
    ${PROJECT_SOURCE_DIR}/render/renderer_ogl10.cpp
    ${CMAKE_CURRENT_LIST_DIR}/renderer_gl_recording.cpp
    ${CMAKE_CURRENT_LIST_DIR}/renderer_ogl10_test.cpp
  LIBS kestrum kestrum_testing)
target_include_directories(renderer_tests PRIVATE ${PROJECT_SOURCE_DIR}/render ${PROJECT_SOURCE_DIR}/os/x11)
