kestrum_add_test(engine_tests LABEL unit TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/engine_input_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_layers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_run_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_surface_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_window_test.cpp
  LIBS kestrum kestrum_testing)

# Built into every build; run under ThreadSanitizer by ./test.sh.
kestrum_add_test(engine_threads_tests LABEL tsan TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_threads_test.cpp
  LIBS kestrum kestrum_testing)

# Choosing a backend by the environment (POSIX setenv), and the headless backend.
if(NOT WIN32)
  kestrum_add_test(backend_tests LABEL unit TIMEOUT 60
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/backend_test.cpp
    LIBS kestrum kestrum_testing)
endif()
