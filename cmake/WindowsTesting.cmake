# Test support for the Windows build under Wine: GoogleTest built from Debian's sources
# for the cross target, and a CTest fixture that creates the Wine prefix once before the
# tests run in parallel (two Wine processes setting up one fresh prefix can collide).
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main gmock gmock_main)
  # GoogleTest's own code is not held to this project's warning flags.
  target_compile_options(${lib} PRIVATE -Wno-error)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()

# Its windows are left unmanaged: with no window manager on the test display, Wine would
# otherwise wait two seconds for one at every DestroyWindow.
set(wine_env "WINEDEBUG=-all WINEPREFIX=${KESTRUM_WINE_PREFIX} WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME windows_wine_prefix COMMAND sh -c
  "env ${wine_env} ${KESTRUM_WINE} wineboot --init && \
   env ${wine_env} ${KESTRUM_WINE} reg add 'HKCU\\Software\\Wine\\X11 Driver' /v Managed /d N /f")
set_tests_properties(windows_wine_prefix PROPERTIES LABELS windows TIMEOUT 300
  FIXTURES_SETUP wine_prefix)
