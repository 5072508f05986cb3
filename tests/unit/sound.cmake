# The mixer against a reference sum, its ramps, and that mixing allocates nothing; the
# sound files of every format the loader reads, and those it refuses; the outputs without
# a device (a file, silence), the fallback when one cannot start, and the 16-bit samples an
# output makes for a device without float.
kestrum_add_test(sound_tests LABEL unit TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_mixer_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_load_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound_output_test.cpp
  LIBS kestrum)
target_include_directories(sound_tests PRIVATE ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR}/sound)

# The mixer's two sides on three threads, under ThreadSanitizer in the tsan stage.
kestrum_add_test(sound_threads_tests LABEL tsan TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_threads_test.cpp
  LIBS kestrum)
target_include_directories(sound_threads_tests PRIVATE ${PROJECT_SOURCE_DIR}/engine)
