# kestrum_add_web_page(<target> [TITLE <text>] [ASSETS <file or folder>...] [SHELL <page template>])
#
# In a browser build (Emscripten), makes the program of <target> a page: <name>.html beside
# <name>.js, <name>.wasm and, with ASSETS, <name>.data, in the target's output folder, where
# <name> is the target's OUTPUT_NAME (default: the target's name). Serve that folder with
# tools/serve-web.py, which sends the isolation headers that the program's threads need.
#   TITLE   the page's title (default: the target's name)
#   ASSETS  files or folders, relative to the current source folder or absolute, packaged
#           into the program's file system at the same relative path (absolute ones under
#           their own name), or at PATH for an entry written SOURCE@PATH; the program's
#           working directory is the root
#   SHELL   a page template of your own instead of Kestrum's; @KESTRUM_PAGE_TITLE@ and
#           @KESTRUM_PAGE_SCRIPT@ are replaced by the title and the script's file name
# The page passes ?arg=VALUE query values to main()'s arguments and ?env=NAME=VALUE to the
# program's environment. In other builds the call does nothing, so one CMakeLists serves
# every platform.
# A global property, since a project that adds Kestrum calls the function from its own scope.
set_property(GLOBAL PROPERTY KESTRUM_PAGE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/KestrumPage.html.in)

function(kestrum_add_web_page target)
  cmake_parse_arguments(W "" "TITLE;SHELL" "ASSETS" ${ARGN})
  if(NOT EMSCRIPTEN)
    return()
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "kestrum_add_web_page: no target ${target}")
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(KESTRUM_PAGE_TITLE ${target})
  if(W_TITLE)
    set(KESTRUM_PAGE_TITLE ${W_TITLE})
  endif()
  get_property(template GLOBAL PROPERTY KESTRUM_PAGE_TEMPLATE)
  if(W_SHELL)
    get_filename_component(template ${W_SHELL} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()

  set_target_properties(${target} PROPERTIES SUFFIX ".js")
  # Threads on a pool of workers started with the page (more start when the program asks
  # for more), memory that grows as images and meshes need it, and the runtime ended with
  # main() so that the page sees the exit code.
  target_link_options(${target} PRIVATE -pthread -sPTHREAD_POOL_SIZE=8 -sPTHREAD_POOL_SIZE_STRICT=0
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=2GB -sEXIT_RUNTIME=1 -Wno-pthreads-mem-growth)
  foreach(item IN LISTS W_ASSETS)
    if(item MATCHES "^(.+)@(.+)$")
      set(inside ${CMAKE_MATCH_2})
      get_filename_component(path ${CMAKE_MATCH_1} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    elseif(IS_ABSOLUTE ${item})
      get_filename_component(inside ${item} NAME)
      set(path ${item})
    else()
      set(inside ${item})
      set(path ${CMAKE_CURRENT_SOURCE_DIR}/${item})
    endif()
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "kestrum_add_web_page: no asset ${path}")
    endif()
    target_link_options(${target} PRIVATE "SHELL:--preload-file ${path}@/${inside}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${path})
  endforeach()

  # A page relinks when a script of the library's page side changes.
  get_property(page_scripts GLOBAL PROPERTY KESTRUM_PAGE_SCRIPTS)
  if(page_scripts)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${page_scripts})
  endif()

  get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    set(folder ${CMAKE_CURRENT_BINARY_DIR})
    if(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
      set(folder ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    endif()
  endif()
  set(KESTRUM_PAGE_SCRIPT ${name}.js)
  configure_file(${template} ${folder}/${name}.html @ONLY)
endfunction()
