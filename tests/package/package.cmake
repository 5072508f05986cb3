# Installs the library into a scratch prefix and builds an outside project against it:
# with find_package, with pkg-config, and from the source tree with add_subdirectory.
if(KESTRUM_INSTALL AND NOT CMAKE_CROSSCOMPILING AND NOT KESTRUM_SANITIZE)
  add_test(NAME package_tests
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package_test.sh
      ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/package_test ${CMAKE_CXX_COMPILER})
  set_tests_properties(package_tests PROPERTIES LABELS package TIMEOUT 900)
endif()
