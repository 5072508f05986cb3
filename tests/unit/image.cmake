find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

# Encoders for the test images, and the seed writer that commits them as fuzz seeds:
#   build/image_seed_writer tests/fuzz/corpus
add_library(kestrum_image_fixtures STATIC ${CMAKE_CURRENT_LIST_DIR}/image_fixtures.cpp)
target_include_directories(kestrum_image_fixtures PUBLIC
  ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/../fuzz)
target_link_libraries(kestrum_image_fixtures PUBLIC kestrum_image_internals PNG::PNG JPEG::JPEG)

add_executable(image_seed_writer ${CMAKE_CURRENT_LIST_DIR}/image_seed_writer.cpp)
target_link_libraries(image_seed_writer PRIVATE kestrum_image_fixtures)

kestrum_add_test(image_tests LABEL unit TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/image_archive_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_corpus_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_front_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_header_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_loader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_memory_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_png_stream_test.cpp
  LIBS kestrum_image_fixtures)
