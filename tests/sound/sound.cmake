# The PulseAudio output, and the ALSA output through ALSA's "pulse" device, against a private
# daemon (tools/with-pulse.sh), recorded from its null sink's monitor: pitch, level, pan and
# how soon a sound starts.
if(WIN32 OR NOT KESTRUM_PULSE_OUTPUT)
  return()
endif()
pkg_check_modules(KESTRUM_PULSE_SIMPLE QUIET libpulse-simple)
find_program(KESTRUM_PULSEAUDIO pulseaudio)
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
