kestrum_add_test(engine_tests LABEL unit TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/engine_draw_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_input_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_layers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_run_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_surface_test.cpp
  LIBS kestrum_core kestrum_testing)
