# Reading and writing the PNG files of golden images.
if(WIN32)
  # The Windows build has no libpng; GDI+ reads and writes the files there.
  add_library(kestrum_golden STATIC ${PROJECT_SOURCE_DIR}/tests/windows/golden_png_gdiplus.cpp)
  target_include_directories(kestrum_golden PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(kestrum_golden PUBLIC kestrum gdiplus)
  return()
endif()
find_package(PNG REQUIRED)
add_library(kestrum_golden STATIC ${CMAKE_CURRENT_LIST_DIR}/golden_png.cpp)
target_include_directories(kestrum_golden PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kestrum_golden PUBLIC kestrum PNG::PNG)
