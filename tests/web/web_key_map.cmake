# The browser build's key map is standard C++: its table is tested in the Linux build.
if(EMSCRIPTEN OR WIN32)
  return()
endif()
kestrum_add_test(web_key_map_tests LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/web_key_map_test.cpp ${PROJECT_SOURCE_DIR}/platform/web/key_map.cpp
  LIBS kestrum)
target_include_directories(web_key_map_tests PRIVATE ${PROJECT_SOURCE_DIR}/platform/web)
