# Every test runs in a scratch folder of its own under the build tree, emptied before each
# ctest run, so that nothing lying in the source folder (a screenshot, say) or left by
# another test changes what it sees. Committed files are reached through KESTRUM_SOURCE_DIR
# (tests/support/source_path.h).
if(NOT TEST kestrum_test_folders)
  set(KESTRUM_TEST_WORK ${PROJECT_BINARY_DIR}/test-work)
  add_test(NAME kestrum_test_folders
    COMMAND ${CMAKE_COMMAND} -DWORK=${KESTRUM_TEST_WORK} -P ${PROJECT_SOURCE_DIR}/cmake/EmptyTestFolders.cmake)
  set_tests_properties(kestrum_test_folders PROPERTIES FIXTURES_SETUP test_folders)
endif()

# kestrum_test_folder(<test> <variable>): the scratch folder of a test, made now, with a
# link to the committed objs/ folder, where the viewer looks for its mesh by default.
function(kestrum_test_folder name variable)
  set(folder ${PROJECT_BINARY_DIR}/test-work/${name})
  file(MAKE_DIRECTORY ${folder})
  if(NOT EXISTS ${folder}/objs)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/objs ${folder}/objs SYMBOLIC)
  endif()
  set(${variable} ${folder} PARENT_SCOPE)
endfunction()

# kestrum_add_test(<name> LABEL <unit|display|tsan|fuzz|windows> [OWN_DISPLAY] [WINDOW_MANAGER] [TIMEOUT <s>]
#                  SOURCES <files...> [LIBS <targets...>] [ARGS <args...>]
#                  [RUNNER <command...>])
# Builds one GoogleTest program and registers it with CTest. On X11, a test labelled
# display, or marked OWN_DISPLAY, runs on a private Xvfb of its own: tests that find their
# window by its class, read back what it shows or inject input cannot see each other's
# windows, so they may run side by side. RUNNER runs the program, as its first arguments: a
# script that starts a server for it, say; in the Windows build, the runner starts Wine.
function(kestrum_add_test name)
  cmake_parse_arguments(T "OWN_DISPLAY;WINDOW_MANAGER" "LABEL;TIMEOUT" "SOURCES;LIBS;ARGS;RUNNER" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT WIN32 AND T_WINDOW_MANAGER)
    # A private Xvfb with a window manager, for what only a window manager does (full screen).
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tools/wm-display.sh $<TARGET_FILE:${name}> ${T_ARGS})
  elseif(NOT WIN32 AND (T_OWN_DISPLAY OR "display" IN_LIST T_LABEL))
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tools/with-display.sh --private
      $<TARGET_FILE:${name}> ${T_ARGS})
  elseif(T_RUNNER)
    # A cross-built program runs under its emulator (Wine), which the runner starts.
    add_test(NAME ${name} COMMAND ${T_RUNNER} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> ${T_ARGS})
  else()
    add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
  endif()
  kestrum_test_folder(${name} folder)
  target_compile_definitions(${name} PRIVATE KESTRUM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
    WORKING_DIRECTORY ${folder} FIXTURES_REQUIRED test_folders)
  if(WIN32)
    # The Windows build runs every one of its tests under Wine, as label windows.
    if(NOT "windows" IN_LIST T_LABEL)
      set_property(TEST ${name} APPEND PROPERTY LABELS windows)
    endif()
    set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED wine_prefix)
  endif()
endfunction()

# kestrum_add_fuzzer(<name> SOURCES <files...> [LIBS <targets...>] CORPUS <dir> [SECONDS <s>]
#                    [SEEDS_ONLY])
# Builds a libFuzzer target (clang, fuzzing build only) and registers two CTest tests,
# label fuzz: <name>_seeds replays every file of the committed corpus, <name>_brief
# fuzzes for SECONDS (default 30) starting from it, in a scratch copy of the corpus.
# SEEDS_ONLY registers the replay alone, for a target whose new findings are not faults of
# this project's code (tools/fuzz-long.sh still fuzzes it).
function(kestrum_add_fuzzer name)
  cmake_parse_arguments(F "SEEDS_ONLY" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 30)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME ${name}_seeds COMMAND ${name} -runs=0 ${F_CORPUS})
  kestrum_test_folder(${name} folder)
  set_tests_properties(${name}_seeds PROPERTIES LABELS fuzz
    TIMEOUT 600 WORKING_DIRECTORY ${folder} FIXTURES_REQUIRED test_folders)
  if(F_SEEDS_ONLY)
    return()
  endif()
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  # Targets that write each input to a scratch file run several times faster with it in
  # memory than on a disk.
  add_test(NAME ${name}_brief COMMAND sh -c
    "rm -rf '${scratch}' && mkdir -p '${scratch}' && cp -r '${F_CORPUS}'/. '${scratch}'/ && \
     if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi && \
     '$<TARGET_FILE:${name}>' -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048 '${scratch}'")
  set_tests_properties(${name}_brief PROPERTIES LABELS fuzz
    TIMEOUT 600 WORKING_DIRECTORY ${folder} FIXTURES_REQUIRED test_folders)
endfunction()
