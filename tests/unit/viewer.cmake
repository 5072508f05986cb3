kestrum_add_test(viewer_tests LABEL unit TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/viewer_camera_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewer_clip_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewer_draw_order_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewer_frame_threads_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewer_golden_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewer_math_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewer_obj_numbers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewer_obj_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewer_overlay_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewer_pipeline_test.cpp
  LIBS morvane_app kestrum kestrum_testing kestrum_golden)

# The viewer program itself: its options and its choice of backend, with no display.
if(TARGET viewer AND NOT WIN32)
  kestrum_add_test(viewer_cli_tests LABEL unit TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/viewer_cli_test.cpp
    LIBS kestrum kestrum_golden
    ARGS $<TARGET_FILE:viewer> ${PROJECT_SOURCE_DIR})
  add_dependencies(viewer_cli_tests viewer)
  if(KESTRUM_VIEWER_FORMATS)
    target_compile_definitions(viewer_cli_tests PRIVATE VIEWER_READS_OTHER_FORMATS=1)
  endif()
endif()

# Mesh reads that need POSIX: named pipes, and peak resident memory through /proc.
if(NOT WIN32)
  kestrum_add_test(viewer_obj_posix_tests LABEL unit TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/viewer_obj_posix_test.cpp
    LIBS morvane_app kestrum kestrum_testing)
endif()

# Model formats other than OBJ, where the build reads them.
if(KESTRUM_VIEWER_FORMATS)
  kestrum_add_test(viewer_formats_tests LABEL unit TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/viewer_formats_test.cpp
    LIBS morvane_app kestrum kestrum_testing)
  # Hostile models through the importer process, its answer, and the viewer program's
  # outcome when the importer fails.
  kestrum_add_test(viewer_import_tests LABEL unit TIMEOUT 300
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/viewer_import_test.cpp
    LIBS morvane_app kestrum kestrum_testing
    ARGS $<TARGET_FILE:viewer>)
  add_dependencies(viewer_import_tests viewer)
endif()

# The frame on several workers against one: same list, same canvas; also run under
# ThreadSanitizer.
kestrum_add_test(viewer_workers_tests LABEL tsan TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/viewer_workers_test.cpp
  LIBS morvane_app kestrum kestrum_testing)
