# Reading and writing the PNG files of golden images.
find_package(PNG REQUIRED)
add_library(kestrum_golden STATIC ${CMAKE_CURRENT_LIST_DIR}/golden_png.cpp)
target_include_directories(kestrum_golden PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kestrum_golden PUBLIC kestrum_core PNG::PNG)
