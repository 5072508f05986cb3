# The browser build's tests (label web): Node scripts that serve the build folder with
# tools/serve-web.py and drive its pages in Debian's headless chromium through the
# DevTools protocol, with puppeteer-core from tests/web/package-lock.json (npm ci there
# first). Each test runs alone: every one starts a browser, and the machine has few cores.
if(NOT EMSCRIPTEN)
  return()
endif()
find_program(KESTRUM_NODE node NO_CMAKE_FIND_ROOT_PATH REQUIRED)

# Pages that exist for the tests.
add_executable(renderer_probe ${CMAKE_CURRENT_LIST_DIR}/renderer_probe.cpp)
target_link_libraries(renderer_probe PRIVATE kestrum)
kestrum_add_web_page(renderer_probe TITLE "Renderer probe")
add_executable(image_probe ${CMAKE_CURRENT_LIST_DIR}/image_probe.cpp)
target_link_libraries(image_probe PRIVATE kestrum)
target_link_options(image_probe PRIVATE "SHELL:--pre-js ${CMAKE_CURRENT_LIST_DIR}/image_probe_pre.js")
set_property(TARGET image_probe APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/image_probe_pre.js)
kestrum_add_web_page(image_probe TITLE "Image probe")
add_executable(sound_probe ${CMAKE_CURRENT_LIST_DIR}/sound_probe.cpp)
target_link_libraries(sound_probe PRIVATE kestrum)
kestrum_add_web_page(sound_probe TITLE "Sound probe")

function(kestrum_add_web_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SCRIPTS;DEPENDS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  list(TRANSFORM T_SCRIPTS PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_test(NAME ${name} COMMAND ${KESTRUM_NODE} --test ${T_SCRIPTS})
  kestrum_test_folder(${name} folder)
  set_tests_properties(${name} PROPERTIES LABELS web TIMEOUT ${T_TIMEOUT} RUN_SERIAL ON
    ENVIRONMENT "KESTRUM_WEB_BUILD=${CMAKE_BINARY_DIR}" WORKING_DIRECTORY ${folder} FIXTURES_REQUIRED test_folders)
endfunction()

kestrum_add_web_test(web_viewer_tests SCRIPTS viewer.test.mjs)
kestrum_add_web_test(web_renderer_tests SCRIPTS renderer.test.mjs)
kestrum_add_web_test(web_examples_tests SCRIPTS examples.test.mjs)
kestrum_add_web_test(web_conditions_tests SCRIPTS conditions.test.mjs)
kestrum_add_web_test(web_sound_tests SCRIPTS sound.test.mjs)

# The browser's decoders against the Linux loader, on images that a Linux build's
# web_image_reference writes (tests/web/image_reference.cmake).
set(KESTRUM_IMAGE_REFERENCE "" CACHE FILEPATH "web_image_reference of a Linux build of this source tree")
if(KESTRUM_IMAGE_REFERENCE)
  add_test(NAME web_image_fixtures COMMAND ${KESTRUM_IMAGE_REFERENCE} ${CMAKE_BINARY_DIR}/image_fixtures)
  set_tests_properties(web_image_fixtures PROPERTIES LABELS web TIMEOUT 60 FIXTURES_SETUP web_image_fixtures)
  kestrum_add_web_test(web_image_tests SCRIPTS image.test.mjs)
  set_tests_properties(web_image_tests PROPERTIES FIXTURES_REQUIRED web_image_fixtures)
else()
  message(STATUS "web_image_tests left out: configure with -DKESTRUM_IMAGE_REFERENCE=<Linux build>/web_image_reference")
endif()
