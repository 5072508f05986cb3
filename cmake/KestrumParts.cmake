# The library is made of parts: one OBJECT library per folder, with PRIVATE include
# folders, registered here so that `kestrum` can be assembled from their objects. A part's
# system libraries and link options become the link interface of `kestrum`.

# Finds what the parts of this OS link, in the top directory, so that their imported
# targets are visible everywhere (tests and install rules included).
macro(kestrum_find_system_libraries)
  find_package(Threads REQUIRED)
  if(NOT WIN32 AND NOT EMSCRIPTEN)
    find_package(X11 REQUIRED)
    set(OpenGL_GL_PREFERENCE GLVND)
    find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
  endif()
endmacro()

include(GNUInstallDirs)
# Where the installed package keeps its CMake files, page template and page scripts.
set(KESTRUM_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrum)

# kestrum_page_script(<variable> <file>): the link option that adds <file>, a script for
# the page's side of a browser build, to every program; the file is installed with the
# package, and the installed package's programs take it from there.
function(kestrum_page_script variable file)
  set_property(GLOBAL APPEND PROPERTY KESTRUM_PAGE_SCRIPTS ${file})
  get_filename_component(name ${file} NAME)
  set(${variable}
    "SHELL:--js-library $<BUILD_INTERFACE:${file}>$<INSTALL_INTERFACE:$<INSTALL_PREFIX>/${KESTRUM_PACKAGE_DIR}/${name}>"
    PARENT_SCOPE)
endfunction()

# The top folders are layers, and a part sees only its own folder's layer and those below:
# engine, then os (each system's own headers), then render, image and sound side by side, then
# platform (the backends). The allowed folders of each, checked by kestrum_add_part.
set(KESTRUM_LAYER_engine "")
set(KESTRUM_LAYER_os engine)
set(KESTRUM_LAYER_render engine os)
set(KESTRUM_LAYER_image engine os)
set(KESTRUM_LAYER_sound engine os)
set(KESTRUM_LAYER_platform engine os render image sound)

# Stops the configure when a part of folder <top> would include from a folder its layer may
# not see, or when one of its sources climbs out of its folder with an `#include "../`.
function(kestrum_check_layer name top includes sources)
  if(NOT DEFINED KESTRUM_LAYER_${top})
    message(FATAL_ERROR "${name}: the folder ${top}/ has no place among the layers (cmake/KestrumParts.cmake)")
  endif()
  foreach(folder IN LISTS includes)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${folder})
    string(FIND "${folder}/" "${PROJECT_BINARY_DIR}/" in_build)
    if(relative MATCHES "^\\.\\." OR IS_ABSOLUTE "${relative}" OR in_build EQUAL 0)
      continue()  # outside the source tree: a system or generated folder
    endif()
    string(REGEX REPLACE "/.*" "" folder_top "${relative}")
    if(NOT folder_top STREQUAL top AND NOT folder_top IN_LIST KESTRUM_LAYER_${top})
      string(REPLACE ";" "/, " below "${KESTRUM_LAYER_${top}}")
      message(FATAL_ERROR "${name}: ${top}/ may not include from ${relative}/ (it sees ${top}/ and the layers "
        "below it: ${below}/); move what both need to a layer below both")
    endif()
  endforeach()
  file(GLOB_RECURSE headers ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(source IN LISTS sources headers)
    get_filename_component(path ${source} ABSOLUTE)
    string(FIND "${path}" "${PROJECT_BINARY_DIR}/" in_build)
    if(in_build EQUAL 0 OR NOT EXISTS ${path})
      continue()
    endif()
    file(STRINGS ${path} climbs REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\./")
    if(climbs)
      message(FATAL_ERROR "${name}: ${source} includes through \"../\"; name the folder in the part's INCLUDES")
    endif()
  endforeach()
endfunction()

# kestrum_add_part(<name> SOURCES <files...> [INCLUDES <private include folders...>]
#                  [SYSTEM <system libraries...>] [LINK_OPTIONS <options for every program...>])
function(kestrum_add_part name)
  cmake_parse_arguments(P "" "" "SOURCES;INCLUDES;SYSTEM;LINK_OPTIONS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" top "${folder}")
  kestrum_check_layer(${name} ${top} "${P_INCLUDES}" "${P_SOURCES}")
  add_library(${name} OBJECT ${P_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/include ${P_INCLUDES})
  target_compile_features(${name} PRIVATE cxx_std_17)
  if(P_SYSTEM)
    target_link_libraries(${name} PRIVATE ${P_SYSTEM})
  endif()
  set_property(GLOBAL APPEND PROPERTY KESTRUM_PARTS ${name})
  set_property(GLOBAL APPEND PROPERTY KESTRUM_SYSTEM_LIBRARIES ${P_SYSTEM})
  set_property(GLOBAL APPEND PROPERTY KESTRUM_LINK_OPTIONS ${P_LINK_OPTIONS})
endfunction()

# kestrum_assemble_library(<name>): a static library of every registered part's objects.
function(kestrum_assemble_library name)
  get_property(parts GLOBAL PROPERTY KESTRUM_PARTS)
  get_property(system GLOBAL PROPERTY KESTRUM_SYSTEM_LIBRARIES)
  list(REMOVE_DUPLICATES system)
  set(objects)
  foreach(part IN LISTS parts)
    list(APPEND objects $<TARGET_OBJECTS:${part}>)
  endforeach()
  add_library(${name} STATIC ${objects})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:include>)
  target_compile_features(${name} PUBLIC cxx_std_17)
  target_link_libraries(${name} PUBLIC Threads::Threads ${system})
  get_property(link_options GLOBAL PROPERTY KESTRUM_LINK_OPTIONS)
  target_link_options(${name} INTERFACE ${link_options})
  if(EMSCRIPTEN)
    # Every object of a program with threads is built for shared memory, the user's too.
    target_compile_options(${name} INTERFACE -pthread)
    target_link_options(${name} INTERFACE -pthread)
  endif()
  set_property(GLOBAL PROPERTY KESTRUM_LINK_INTERFACE Threads::Threads ${system})
endfunction()

# Debian packages to configure as if they were missing, to see what a machine without them
# gets: e.g. -DKESTRUM_WITHOUT="libxtst-dev;libassimp-dev".
set(KESTRUM_WITHOUT "" CACHE STRING "Debian packages to treat as missing when choosing the optional parts")

# kestrum_check_packages(<result> <part> [<package> <found>]...)
# An optional part is built whole or not at all. Each pair names a Debian package the part
# needs and whether its check found it. <result> becomes TRUE when all were found; else
# FALSE, with one configure line naming the part and the packages that would turn it on.
function(kestrum_check_packages result part)
  set(missing)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  set(index 0)
  while(index LESS count)
    list(GET pairs ${index} package)
    math(EXPR index "${index} + 1")
    list(GET pairs ${index} found)
    math(EXPR index "${index} + 1")
    if(NOT ${found} OR package IN_LIST KESTRUM_WITHOUT)
      list(APPEND missing ${package})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES missing)
  if(missing)
    list(JOIN missing " " names)
    message(STATUS "Left out: ${part} (install ${names} to add this part)")
    set(${result} FALSE PARENT_SCOPE)
  else()
    set(${result} TRUE PARENT_SCOPE)
  endif()
endfunction()
