# The PNG writer, read back by libpng (kestrum_golden), and screenshots of the engine.
kestrum_add_test(screenshot_tests LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/screenshot_test.cpp
  LIBS kestrum kestrum_testing kestrum_golden)
