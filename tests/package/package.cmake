# Installs the library into a scratch prefix and builds an outside project against it:
# with find_package, with pkg-config, and from the source tree with add_subdirectory. The
# Windows and browser builds run the README's recipes for an outside program instead.
if(KESTRUM_INSTALL AND NOT CMAKE_CROSSCOMPILING AND NOT KESTRUM_SANITIZE)
  add_test(NAME package_tests
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package_test.sh
      ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/package_test ${CMAKE_CXX_COMPILER})
  set_tests_properties(package_tests PROPERTIES LABELS package TIMEOUT 900)
endif()
if(WIN32)
  add_test(NAME package_windows_tests
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package_recipes_test.sh windows ${PROJECT_SOURCE_DIR}
      ${CMAKE_CURRENT_BINARY_DIR}/package_windows_test)
  set_tests_properties(package_windows_tests PROPERTIES LABELS windows TIMEOUT 1200 RUN_SERIAL ON
    ENVIRONMENT "WINE=${KESTRUM_WINE};WINEPREFIX=${KESTRUM_WINE_PREFIX}" FIXTURES_REQUIRED wine_prefix)
elseif(EMSCRIPTEN)
  add_test(NAME package_web_tests
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package_recipes_test.sh web ${PROJECT_SOURCE_DIR}
      ${CMAKE_CURRENT_BINARY_DIR}/package_web_test)
  set_tests_properties(package_web_tests PROPERTIES LABELS web TIMEOUT 1200 RUN_SERIAL ON)
endif()
