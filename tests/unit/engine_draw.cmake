# The drawing primitives, a program of their own: ./test.sh builds it with clang as well,
# since the fast path depends on how the compiler lays out virtual calls.
kestrum_add_test(engine_draw_tests LABEL unit TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/engine_draw_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_draw_circles_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_draw_shapes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_draw_sprites_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_draw_targets_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_draw_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_draw_transformed_test.cpp
  LIBS kestrum kestrum_testing)
