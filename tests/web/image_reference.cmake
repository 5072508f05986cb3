# For the browser build's image test (tests/web/browser.cmake): the test images and the
# Linux loader's pixels for them, written by a program of the Linux build.
if(EMSCRIPTEN OR WIN32 OR NOT TARGET kestrum_image_fixtures)
  return()
endif()
add_executable(web_image_reference ${CMAKE_CURRENT_LIST_DIR}/image_reference.cpp)
target_link_libraries(web_image_reference PRIVATE kestrum_image_fixtures)
