# The model importer's reading (the import library, the checks of its scene, the walk of
# its nodes) and the import message, under libFuzzer, where the build reads models other
# than OBJ. The seeds are tiny models of each format, written by
#   python3 tests/fuzz/import_seeds.py tests/fuzz/corpus/import
# The suite replays them only: within seconds, fuzzing finds inputs that crash inside the
# library's own readers (a face of an OFF file naming a vertex past its end), which the
# importer's process contains; tools/fuzz-long.sh fuzzes it at length.
if(TARGET morvane_import_scene)
  kestrum_add_fuzzer(import_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/import_fuzz.cpp
    LIBS morvane_import_scene
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/import
    SEEDS_ONLY)
endif()
# The viewer's side of an import, the reading of the importer's answer, on every build.
kestrum_add_fuzzer(import_message_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/import_message_fuzz.cpp
  LIBS morvane_import_message
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/import_message
  SECONDS 30)
