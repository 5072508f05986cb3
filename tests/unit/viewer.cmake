kestrum_add_test(viewer_tests LABEL unit TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/viewer_clip_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewer_golden_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewer_math_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewer_obj_numbers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewer_obj_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewer_pipeline_test.cpp
  LIBS morvane_app kestrum_core kestrum_testing kestrum_golden)

# Mesh reads that need POSIX: named pipes, and peak resident memory through /proc.
if(NOT WIN32)
  kestrum_add_test(viewer_obj_posix_tests LABEL unit TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/viewer_obj_posix_test.cpp
    LIBS morvane_app kestrum_core kestrum_testing)
endif()
