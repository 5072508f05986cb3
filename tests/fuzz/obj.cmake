# The OBJ reader and one frame of what it read, under libFuzzer.
kestrum_add_fuzzer(obj_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/obj_fuzz.cpp
  LIBS morvane_app kestrum
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/obj
  SECONDS 30)
