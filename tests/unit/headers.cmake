# Each public header compiles alone, included twice, and reaches no window-system, OpenGL
# or image-library header: users of the engine must not need those on their include path,
# nor get their macros. Included by tests/CMakeLists.txt, this file registers the test;
# the test runs it as a script, so the compiler runs at test time and a faulty header
# fails this test only:
#   cmake -DCOMPILER=<c++> -DINCLUDE_DIR=<include folder> -DWORK_DIR=<scratch folder> -P headers.cmake
if(NOT CMAKE_SCRIPT_MODE_FILE)
  if(NOT CMAKE_CROSSCOMPILING)
    add_test(NAME public_headers_tests
      COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} -DINCLUDE_DIR=${PROJECT_SOURCE_DIR}/include
        -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/public_headers -P ${CMAKE_CURRENT_LIST_FILE})
    set_tests_properties(public_headers_tests PROPERTIES LABELS unit TIMEOUT 120)
  endif()
  return()
endif()

file(GLOB headers ${INCLUDE_DIR}/kestrum/*.h)
if(NOT headers)
  message(FATAL_ERROR "no public headers in ${INCLUDE_DIR}/kestrum")
endif()
set(forbidden "/(X11|GL|GLES[0-9]*|EGL|KHR|xcb)/|/(windows|windef|winuser|wingdi|gdiplus|png|pngconf|jpeglib|zlib)[.]h$")
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(failures "")
foreach(header IN LISTS headers)
  get_filename_component(name ${header} NAME)
  get_filename_component(stem ${header} NAME_WE)
  set(unit ${WORK_DIR}/${stem}.cpp)
  file(WRITE ${unit} "#include <kestrum/${name}>\n#include <kestrum/${name}>\n")
  # -H lists every header opened, one per line, as dots for the depth and the path.
  execute_process(
    COMMAND ${COMPILER} -std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -H -I${INCLUDE_DIR} ${unit}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE log)
  if(NOT result EQUAL 0)
    string(APPEND failures "${name} does not compile alone:\n${log}\n")
    continue()
  endif()
  string(REGEX MATCHALL "(^|\n)[.]+ [^\n]+" opened "${log}")
  list(LENGTH opened count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${COMPILER} -H listed no headers: cannot check ${name}")
  endif()
  foreach(line IN LISTS opened)
    string(REGEX REPLACE "^\n?[.]+ " "" path "${line}")
    if(path MATCHES "${forbidden}")
      string(APPEND failures "${name} reaches ${path}\n")
    endif()
  endforeach()
  message(STATUS "${name}: compiles alone, ${count} headers opened, none of the window system, OpenGL or image libraries")
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
