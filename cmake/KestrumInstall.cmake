# Install rules: the public headers under include/kestrum/, one libkestrum.a holding the
# whole engine, a CMake package (find_package(Kestrum), target Kestrum::kestrum) and a
# pkg-config file (kestrum.pc).
include(CMakePackageConfigHelpers)

# `kestrum` is already one archive of every part's objects, with the system libraries it
# needs as its link interface: that list is what the package passes on.
get_property(system_libraries GLOBAL PROPERTY KESTRUM_LINK_INTERFACE)
list(REMOVE_DUPLICATES system_libraries)

# What the installed package's users must find: a find_dependency per package of the
# imported targets, and a pkg-config module or a linker flag per library.
set(pkg_config_modules
  X11::X11=x11 OpenGL::GL=gl OpenGL::GLX=glx OpenGL::OpenGL=opengl PNG::PNG=libpng JPEG::JPEG=libjpeg)
set(KESTRUM_FIND_DEPENDENCIES "")
set(KESTRUM_PC_REQUIRES)
set(KESTRUM_PC_LIBS)
set(opengl_components)
set(packages)
foreach(library IN LISTS system_libraries)
  if(library STREQUAL "Threads::Threads")
    list(APPEND packages Threads)
  elseif(library MATCHES "^([A-Za-z0-9_]+)::(.+)$")
    list(APPEND packages ${CMAKE_MATCH_1})
    if(CMAKE_MATCH_1 STREQUAL "OpenGL")
      # OpenGL::GL is the legacy name of the library that the GLVND component OpenGL provides.
      string(REGEX REPLACE "^GL$" "OpenGL" component "${CMAKE_MATCH_2}")
      list(APPEND opengl_components ${component})
    endif()
    set(module ${pkg_config_modules})
    list(FILTER module INCLUDE REGEX "^${library}=")
    if(module)
      string(REGEX REPLACE "^.*=" "" module "${module}")
      list(APPEND KESTRUM_PC_REQUIRES ${module})
    else()
      message(WARNING "kestrum.pc: no pkg-config module known for ${library}")
    endif()
  else()
    list(APPEND KESTRUM_PC_LIBS -l${library})
  endif()
endforeach()
list(REMOVE_DUPLICATES packages)
list(REMOVE_DUPLICATES opengl_components)
foreach(package IN LISTS packages)
  if(package STREQUAL "OpenGL")
    list(JOIN opengl_components " " components)
    string(APPEND KESTRUM_FIND_DEPENDENCIES
      "if(NOT DEFINED OpenGL_GL_PREFERENCE)\n  set(OpenGL_GL_PREFERENCE GLVND)\nendif()\n"
      "find_dependency(OpenGL COMPONENTS ${components})\n")
  else()
    string(APPEND KESTRUM_FIND_DEPENDENCIES "find_dependency(${package})\n")
  endif()
endforeach()
if(CMAKE_THREAD_LIBS_INIT)
  list(APPEND KESTRUM_PC_LIBS ${CMAKE_THREAD_LIBS_INIT})
endif()
list(JOIN KESTRUM_PC_REQUIRES " " KESTRUM_PC_REQUIRES)
list(JOIN KESTRUM_PC_LIBS " " KESTRUM_PC_LIBS)

set(config_destination ${KESTRUM_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KestrumConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/KestrumConfig.cmake
  INSTALL_DESTINATION ${config_destination})
# 0.x releases: only the same minor version is compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/KestrumConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
# The .pc file finds the prefix from its own place, so that `cmake --install --prefix`
# and staged installs get the right paths.
file(RELATIVE_PATH KESTRUM_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" KESTRUM_PC_PREFIX "${KESTRUM_PC_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/kestrum.pc.in ${PROJECT_BINARY_DIR}/package/kestrum.pc @ONLY)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kestrum DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS kestrum EXPORT KestrumTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT KestrumTargets NAMESPACE Kestrum:: DESTINATION ${config_destination})
install(FILES
  ${PROJECT_BINARY_DIR}/package/KestrumConfig.cmake
  ${PROJECT_BINARY_DIR}/package/KestrumConfigVersion.cmake
  DESTINATION ${config_destination})
install(FILES ${PROJECT_BINARY_DIR}/package/kestrum.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# kestrum_add_web_page and its page template, the page scripts of a browser build, and the
# toolchain files that build for Windows and the browser as this package was built.
get_property(page_scripts GLOBAL PROPERTY KESTRUM_PAGE_SCRIPTS)
install(FILES
  ${PROJECT_SOURCE_DIR}/cmake/KestrumWebPage.cmake
  ${PROJECT_SOURCE_DIR}/cmake/KestrumPage.html.in
  ${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw64.cmake
  ${PROJECT_SOURCE_DIR}/cmake/toolchain-emscripten.cmake
  ${page_scripts}
  DESTINATION ${config_destination})
