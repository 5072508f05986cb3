# Tests of the Windows build's own services, run under Wine (label windows). The window
# tests need an X display for Wine: ./test.sh runs them under tools/with-display.sh.
if(NOT WIN32)
  return()
endif()

kestrum_add_test(windows_platform_tests LABEL windows TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/key_map_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_windows_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_proc_test.cpp
  LIBS kestrum_window_internals kestrum_testing)

# The WGL context backend against a recording stand-in for the system functions.
kestrum_add_test(windows_wgl_tests LABEL windows TIMEOUT 60
  SOURCES
    ${PROJECT_SOURCE_DIR}/render/context_wgl.cpp
    ${PROJECT_SOURCE_DIR}/render/renderer_ogl10.cpp
    ${CMAKE_CURRENT_LIST_DIR}/context_wgl_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wgl_recording.cpp
  LIBS kestrum kestrum_testing opengl32)
target_include_directories(windows_wgl_tests PRIVATE ${PROJECT_SOURCE_DIR}/render ${PROJECT_SOURCE_DIR}/os/win32)

# The real services together: a window with a WGL context, and whole runs.
kestrum_add_test(windows_services_tests LABEL windows TIMEOUT 180
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/renderer_wgl_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_run_test.cpp
  LIBS kestrum_window_internals)
target_include_directories(windows_services_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)

kestrum_add_test(windows_image_tests LABEL windows TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_loader_gdiplus_test.cpp
  LIBS kestrum_image_internals)

# viewer.exe itself, started as its own process.
if(TARGET viewer)
  kestrum_test_folder(windows_viewer_tests folder)
  file(RELATIVE_PATH viewer_exe ${folder} ${PROJECT_BINARY_DIR}/viewer.exe)
  kestrum_add_test(windows_viewer_tests LABEL windows TIMEOUT 300
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/viewer_exe_test.cpp
    LIBS kestrum_golden kestrum_window_driver)
  target_compile_definitions(windows_viewer_tests PRIVATE KESTRUM_VIEWER_EXE="${viewer_exe}")
  add_dependencies(windows_viewer_tests viewer)
endif()

# A start-up failure of viewer.exe: exit code 1 and one line naming the cause.
if(TARGET viewer)
  add_test(NAME windows_viewer_without_gl COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/viewer_without_gl.sh
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:viewer>)
  kestrum_test_folder(windows_viewer_without_gl folder)
  set_tests_properties(windows_viewer_without_gl PROPERTIES LABELS windows TIMEOUT 120
    WORKING_DIRECTORY ${folder} FIXTURES_REQUIRED "wine_prefix;test_folders")
endif()
