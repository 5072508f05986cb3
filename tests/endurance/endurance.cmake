# Long runs and hostile input: the headless soak and the bad meshes (unit), the viewer in a
# window (display), its life cycle under a window manager (display), and the viewer under
# ThreadSanitizer with a flood of input (tsan). The long versions: tools/soak.sh --long,
# tools/lifecycle.sh and tools/threads-long.sh.
add_library(kestrum_endurance_support STATIC ${CMAKE_CURRENT_LIST_DIR}/endurance_support.cpp)
target_include_directories(kestrum_endurance_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})

kestrum_add_test(endurance_soak_tests LABEL unit TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/soak_test.cpp
  LIBS morvane_app kestrum_core kestrum_testing kestrum_endurance_support
  ARGS --frames=5000)
