# Long runs and hostile input: the headless soak and the bad meshes (unit), the viewer in a
# window (display), its life cycle under a window manager (display), and the viewer under
# ThreadSanitizer with a flood of input (tsan). The long versions: tools/soak.sh --long,
# tools/lifecycle.sh and tools/threads-long.sh.
if(WIN32)
  # Processes, links and /proc: these run on Linux only.
  return()
endif()
add_library(kestrum_endurance_support STATIC ${CMAKE_CURRENT_LIST_DIR}/endurance_support.cpp)
target_include_directories(kestrum_endurance_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kestrum_endurance_support PUBLIC kestrum_process_support)

kestrum_add_test(endurance_soak_tests LABEL unit TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/soak_test.cpp
  LIBS morvane_app kestrum kestrum_testing kestrum_endurance_support
  ARGS --frames=5000)
# One frame worker: with several, each worker's lists keep the largest share of the frame
# it was ever handed, which depends on how the machine schedules them, so resident memory
# creeps by megabytes on a busy machine without a leak. With one the run is the same every
# time and any growth is held memory. LeakSanitizer (tools/soak.sh --long) runs the workers.
set_tests_properties(endurance_soak_tests PROPERTIES ENVIRONMENT KESTRUM_FRAME_THREADS=1)

kestrum_add_test(endurance_bad_obj_tests LABEL unit TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bad_obj_test.cpp
  LIBS morvane_app kestrum kestrum_testing kestrum_endurance_support)

# The mixer with voices and music coming and going from two threads, on time (tsan); the
# long run is tools/sound-endurance.sh.
kestrum_add_test(sound_endurance_tests LABEL tsan TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_endurance_test.cpp
  LIBS kestrum
  ARGS --seconds=20)
target_include_directories(sound_endurance_tests PRIVATE ${PROJECT_SOURCE_DIR}/engine)

# Every input a fuzz target failed on, replayed (tests/fuzz/regressions/).
kestrum_add_test(fuzz_regression_tests LABEL unit TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_regression_test.cpp
  LIBS morvane_app kestrum kestrum_image_internals)
target_include_directories(fuzz_regression_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz)

# The viewer program in a window.
if(NOT TARGET viewer)
  return()
endif()
find_package(X11 REQUIRED)
add_library(kestrum_endurance_x11 STATIC ${CMAKE_CURRENT_LIST_DIR}/endurance_x11.cpp)
target_link_libraries(kestrum_endurance_x11 PUBLIC kestrum_endurance_support kestrum_x11_window_driver X11::X11 X11::Xtst)

kestrum_add_test(endurance_window_tests LABEL display TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_soak_test.cpp
  LIBS kestrum_endurance_x11
  ARGS $<TARGET_FILE:viewer> --seconds=20)
add_dependencies(endurance_window_tests viewer)

# On a display of its own with a window manager (tools/wm-display.sh).
add_executable(endurance_lifecycle_tests ${CMAKE_CURRENT_LIST_DIR}/lifecycle_test.cpp)
target_link_libraries(endurance_lifecycle_tests PRIVATE kestrum_endurance_x11 GTest::gtest)
add_dependencies(endurance_lifecycle_tests viewer)
add_test(NAME endurance_lifecycle_tests
  COMMAND ${PROJECT_SOURCE_DIR}/tools/wm-display.sh $<TARGET_FILE:endurance_lifecycle_tests>
    $<TARGET_FILE:viewer> --cycles=20)
kestrum_test_folder(endurance_lifecycle_tests folder)
# A deadline only: the cycles wait for each effect, and take minutes on a quiet machine
# but over ten with its cores busy.
set_tests_properties(endurance_lifecycle_tests PROPERTIES LABELS display TIMEOUT 2400
  WORKING_DIRECTORY ${folder} FIXTURES_REQUIRED test_folders)

# Run by ./test.sh in the ThreadSanitizer build, where the viewer is instrumented; the
# long run is tools/threads-long.sh.
kestrum_add_test(endurance_threads_tests LABEL tsan OWN_DISPLAY TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/threads_test.cpp
  LIBS kestrum_endurance_x11
  ARGS $<TARGET_FILE:viewer> --frames=300 --events=1500 --resizes=20)
add_dependencies(endurance_threads_tests viewer)
