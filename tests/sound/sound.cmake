# The system's sound outputs against a private PulseAudio daemon (tools/with-pulse.sh),
# recorded from its null sink's monitor: pitch, level, pan and how soon a sound starts. On
# Linux the PulseAudio output, and the ALSA output through ALSA's "pulse" device.
find_program(KESTRUM_PULSEAUDIO pulseaudio)
if(WIN32)
  # The winmm output under Wine, whose PulseAudio driver reaches the same daemon; the test
  # records the monitor through waveIn, as the default recording device.
  kestrum_check_packages(have_winmm_test "the winmm output's test" pulseaudio KESTRUM_PULSEAUDIO)
  if(have_winmm_test)
    kestrum_add_test(sound_winmm_tests LABEL windows TIMEOUT 300
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/winmm_output_test.cpp
      LIBS kestrum winmm
      ARGS --gtest_filter=WinmmOutput.*
      RUNNER ${PROJECT_SOURCE_DIR}/tools/with-pulse.sh)
    target_include_directories(sound_winmm_tests PRIVATE ${PROJECT_SOURCE_DIR}/os/win32)
    set_tests_properties(sound_winmm_tests PROPERTIES ENVIRONMENT PULSE_SOURCE=out.monitor)
    # The same program with no server to reach: the output cannot open a device.
    kestrum_test_folder(sound_winmm_without_device folder)
    add_test(NAME sound_winmm_without_device COMMAND env XDG_RUNTIME_DIR=${folder} PULSE_SERVER=unix:${folder}/none
      ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:sound_winmm_tests> --gtest_filter=WinmmOutputWithoutDevice.*)
    set_tests_properties(sound_winmm_without_device PROPERTIES LABELS windows TIMEOUT 120
      WORKING_DIRECTORY ${folder} FIXTURES_REQUIRED "wine_prefix;test_folders")
  endif()
  return()
endif()
if(NOT KESTRUM_PULSE_OUTPUT)
  return()
endif()
pkg_check_modules(KESTRUM_PULSE_SIMPLE QUIET libpulse-simple)
kestrum_check_packages(have_pulse_test "the PulseAudio output's test" pulseaudio KESTRUM_PULSEAUDIO)
if(NOT have_pulse_test)
  return()
endif()
kestrum_add_test(sound_pulse_tests LABEL unit TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pulse_output_test.cpp
  LIBS kestrum ${KESTRUM_PULSE_SIMPLE_LIBRARIES}
  RUNNER ${PROJECT_SOURCE_DIR}/tools/with-pulse.sh)
target_include_directories(sound_pulse_tests PRIVATE ${KESTRUM_PULSE_SIMPLE_INCLUDE_DIRS})
target_compile_definitions(sound_pulse_tests PRIVATE KESTRUM_ALSA_OUTPUT_BUILT=$<BOOL:${KESTRUM_ALSA_OUTPUT}>)
