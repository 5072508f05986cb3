# The model importer's reading (the import library, the checks of its scene, the walk of
# its nodes) and the import message, under libFuzzer, where the build reads models other
# than OBJ. The seeds are tiny models of each format, written by
#   python3 tests/fuzz/import_seeds.py tests/fuzz/corpus/import
if(TARGET morvane_import_scene)
  kestrum_add_fuzzer(import_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/import_fuzz.cpp
    LIBS morvane_import_scene
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/import
    SECONDS 30)
endif()
