# The image loader (its header reader and decoders) and the archive entry reader under
# libFuzzer. The seed corpora are written by the normal build's image_seed_writer:
#   build/image_seed_writer tests/fuzz/corpus
foreach(format png jpeg header)
  kestrum_add_fuzzer(image_${format}_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_fuzz.cpp
    LIBS kestrum_image_internals
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/${format}
    SECONDS 30)
endforeach()
kestrum_add_fuzzer(archive_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/archive_fuzz.cpp
  LIBS kestrum_image_internals
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/archive
  SECONDS 30)
