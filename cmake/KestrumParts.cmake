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

# kestrum_add_part(<name> SOURCES <files...> [INCLUDES <private include folders...>]
#                  [SYSTEM <system libraries...>] [LINK_OPTIONS <options for every program...>])
function(kestrum_add_part name)
  cmake_parse_arguments(P "" "" "SOURCES;INCLUDES;SYSTEM;LINK_OPTIONS" ${ARGN})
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
  set_property(GLOBAL PROPERTY KESTRUM_LINK_INTERFACE Threads::Threads ${system})
endfunction()
