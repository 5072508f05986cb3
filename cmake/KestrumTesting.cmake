# kestrum_add_test(<name> LABEL <unit|display|tsan|fuzz|windows> [OWN_DISPLAY] [TIMEOUT <s>]
#                  SOURCES <files...> [LIBS <targets...>] [ARGS <args...>])
# Builds one GoogleTest program and registers it with CTest. On X11, a test labelled
# display, or marked OWN_DISPLAY, runs on a private Xvfb of its own: tests that find their
# window by its class, read back what it shows or inject input cannot see each other's
# windows, so they may run side by side.
function(kestrum_add_test name)
  cmake_parse_arguments(T "OWN_DISPLAY" "LABEL;TIMEOUT" "SOURCES;LIBS;ARGS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT WIN32 AND (T_OWN_DISPLAY OR "display" IN_LIST T_LABEL))
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tools/with-display.sh --private
      $<TARGET_FILE:${name}> ${T_ARGS})
  else()
    add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  if(WIN32)
    # The Windows build runs every one of its tests under Wine, as label windows.
    if(NOT "windows" IN_LIST T_LABEL)
      set_property(TEST ${name} APPEND PROPERTY LABELS windows)
    endif()
    set_property(TEST ${name} PROPERTY FIXTURES_REQUIRED wine_prefix)
  endif()
endfunction()

# kestrum_add_fuzzer(<name> SOURCES <files...> [LIBS <targets...>] CORPUS <dir> [SECONDS <s>])
# Builds a libFuzzer target (clang, fuzzing build only) and registers two CTest tests,
# label fuzz: <name>_seeds replays every file of the committed corpus, <name>_brief
# fuzzes for SECONDS (default 30) starting from it, in a scratch copy of the corpus.
function(kestrum_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 30)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME ${name}_seeds COMMAND ${name} -runs=0 ${F_CORPUS})
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  # Targets that write each input to a scratch file run several times faster with it in
  # memory than on a disk.
  add_test(NAME ${name}_brief COMMAND sh -c
    "rm -rf '${scratch}' && mkdir -p '${scratch}' && cp -r '${F_CORPUS}'/. '${scratch}'/ && \
     if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi && \
     '$<TARGET_FILE:${name}>' -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048 '${scratch}'")
  set_tests_properties(${name}_seeds ${name}_brief PROPERTIES LABELS fuzz
    TIMEOUT 600 WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endfunction()
