# The sound decoders (WAV and Ogg Vorbis) under libFuzzer, seeded with the sound fixtures
# (tools/sounds/make-fixtures.sh).
kestrum_add_fuzzer(sound_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_fuzz.cpp
  LIBS kestrum_sound_internals
  CORPUS ${PROJECT_SOURCE_DIR}/tests/fixtures/sound
  SECONDS 30)
