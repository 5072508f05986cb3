kestrum_add_test(console_tests LABEL unit TIMEOUT 60
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/font_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/console_text_entry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/console_test.cpp
  LIBS kestrum kestrum_testing)
