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
kestrum_web_page(renderer_probe renderer_probe "Renderer probe")

function(kestrum_add_web_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SCRIPTS;DEPENDS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  list(TRANSFORM T_SCRIPTS PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_test(NAME ${name} COMMAND ${KESTRUM_NODE} --test ${T_SCRIPTS})
  set_tests_properties(${name} PROPERTIES LABELS web TIMEOUT ${T_TIMEOUT} RUN_SERIAL ON
    ENVIRONMENT "KESTRUM_WEB_BUILD=${CMAKE_BINARY_DIR}" WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endfunction()

kestrum_add_web_test(web_viewer_tests SCRIPTS viewer.test.mjs)
kestrum_add_web_test(web_renderer_tests SCRIPTS renderer.test.mjs)
