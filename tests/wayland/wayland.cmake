# The Wayland backend: its keyboard translation (unit) and, under a private headless sway
# that tools/with-wayland.sh starts for each test program (label wayland), the window, its
# input, the viewer and the examples.
if(WIN32 OR NOT TARGET kestrum_wayland)
  return()
endif()

kestrum_add_test(wayland_keyboard_tests LABEL unit TIMEOUT 30
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wayland_keyboard_test.cpp
  LIBS kestrum)
target_include_directories(wayland_keyboard_tests PRIVATE ${PROJECT_SOURCE_DIR}/platform/wayland)

# kestrum_add_wayland_test(<name> [TIMEOUT <s>] SOURCES <files...> [LIBS <targets...>]
#                          [ARGS <args...>]): a GoogleTest program run on a compositor of its own.
function(kestrum_add_wayland_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tools/with-wayland.sh $<TARGET_FILE:${name}> ${T_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS wayland TIMEOUT ${T_TIMEOUT} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endfunction()

# A pointer and a keyboard for the seat of the headless compositor, which has none.
pkg_get_variable(wayland_scanner wayland-scanner wayland_scanner)
set(device_generated ${CMAKE_CURRENT_BINARY_DIR}/wayland_protocols)
set(device_sources ${CMAKE_CURRENT_LIST_DIR}/virtual_devices_main.cpp)
foreach(name virtual-pointer-unstable-v1 virtual-keyboard-unstable-v1)
  set(xml ${CMAKE_CURRENT_LIST_DIR}/${name}.xml)
  add_custom_command(
    OUTPUT ${device_generated}/${name}-client-protocol.h ${device_generated}/${name}-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${device_generated}
    COMMAND ${wayland_scanner} client-header ${xml} ${device_generated}/${name}-client-protocol.h
    COMMAND ${wayland_scanner} private-code ${xml} ${device_generated}/${name}-protocol.c
    DEPENDS ${xml}
    VERBATIM)
  list(APPEND device_sources ${device_generated}/${name}-client-protocol.h ${device_generated}/${name}-protocol.c)
endforeach()
add_executable(wayland_seat_devices ${device_sources})
target_include_directories(wayland_seat_devices PRIVATE ${device_generated})
target_link_libraries(wayland_seat_devices PRIVATE wayland-client xkbcommon)

# Running sway's tools (swaymsg, grim) and the seat's devices, and reading what they say;
# the window driver for Wayland.
add_library(kestrum_wayland_session STATIC ${CMAKE_CURRENT_LIST_DIR}/wayland_session.cpp)
target_include_directories(kestrum_wayland_session PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_features(kestrum_wayland_session PUBLIC cxx_std_17)
target_link_libraries(kestrum_wayland_session PUBLIC kestrum_window_driver)

kestrum_add_wayland_test(wayland_window_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wayland_window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/wayland_input_test.cpp
  LIBS kestrum kestrum_wayland_session
  ARGS $<TARGET_FILE:wayland_seat_devices>)
target_include_directories(wayland_window_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support
  ${PROJECT_SOURCE_DIR}/platform/wayland ${PROJECT_SOURCE_DIR}/render)
add_dependencies(wayland_window_tests wayland_seat_devices)
# In the ThreadSanitizer build the same tests check the hand-over between the event loop
# and the engine thread (./test.sh runs label tsan there).
if(KESTRUM_SANITIZE MATCHES "thread")
  set_property(TEST wayland_window_tests APPEND PROPERTY LABELS tsan)
endif()

if(TARGET viewer)
  kestrum_add_wayland_test(wayland_viewer_tests TIMEOUT 600
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/wayland_viewer_test.cpp
    LIBS kestrum kestrum_golden kestrum_wayland_session wayland-server
    ARGS $<TARGET_FILE:wayland_seat_devices> $<TARGET_FILE:viewer>)
  add_dependencies(wayland_viewer_tests wayland_seat_devices viewer)
endif()

# The viewer when its compositor goes away, through a proxy that hangs up.
if(TARGET viewer)
  kestrum_add_wayland_test(wayland_lost_compositor_tests TIMEOUT 300
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/wayland_lost_compositor_test.cpp
    LIBS kestrum_wayland_session
    ARGS $<TARGET_FILE:viewer>)
  add_dependencies(wayland_lost_compositor_tests viewer)
endif()

set(wayland_programs)
foreach(target drawing_example layers_example input_example console_example viewer)
  if(TARGET ${target})
    list(APPEND wayland_programs ${target}=$<TARGET_FILE:${target}>)
  endif()
endforeach()
if(wayland_programs)
  kestrum_add_wayland_test(wayland_examples_tests TIMEOUT 240
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/wayland_examples_test.cpp
    LIBS kestrum kestrum_golden kestrum_wayland_session
    ARGS $<TARGET_FILE:wayland_seat_devices> ${wayland_programs})
  add_dependencies(wayland_examples_tests wayland_seat_devices)
  foreach(program IN LISTS wayland_programs)
    string(REGEX REPLACE "=.*" "" target "${program}")
    add_dependencies(wayland_examples_tests ${target})
  endforeach()
endif()

# The viewer's life cycle (tests/endurance/); the long run is tools/lifecycle.sh --wayland.
if(TARGET viewer AND TARGET kestrum_endurance_support)
  add_executable(endurance_lifecycle_wayland_tests ${PROJECT_SOURCE_DIR}/tests/endurance/lifecycle_wayland_test.cpp)
  target_link_libraries(endurance_lifecycle_wayland_tests PRIVATE kestrum_endurance_support kestrum_wayland_session
    GTest::gtest)
  add_dependencies(endurance_lifecycle_wayland_tests wayland_seat_devices viewer)
  add_test(NAME endurance_lifecycle_wayland_tests
    COMMAND ${PROJECT_SOURCE_DIR}/tools/with-wayland.sh $<TARGET_FILE:endurance_lifecycle_wayland_tests>
      $<TARGET_FILE:wayland_seat_devices> $<TARGET_FILE:viewer> --cycles=20)
  # A deadline only: the cycles wait for each effect, and take minutes on a quiet machine
  # but over ten with its cores busy.
  set_tests_properties(endurance_lifecycle_wayland_tests PROPERTIES LABELS wayland TIMEOUT 2400
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endif()
