# Builds for the browser with Debian's Emscripten: WebAssembly with threads (Web Workers on
# shared memory), drawn with WebGL.
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-emscripten.cmake
# Each program becomes NAME.html with NAME.js, NAME.wasm and NAME.worker.js beside it (and
# NAME.data for the files packaged with it); serve them with tools/serve-web.py.
if(DEFINED ENV{EMSCRIPTEN})
  set(KESTRUM_EMSCRIPTEN_ROOT $ENV{EMSCRIPTEN})
else()
  set(KESTRUM_EMSCRIPTEN_ROOT /usr/share/emscripten)
endif()
if(NOT EXISTS ${KESTRUM_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
  message(FATAL_ERROR "The browser build needs Emscripten: install emscripten "
    "(./run.sh --web installs all that it needs)")
endif()
include(${KESTRUM_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# Emscripten's JavaScript optimiser needs acorn, which Debian installs as a Node module
# outside Node's own search path: name that folder for every step that links.
foreach(folder /usr/share/nodejs /usr/lib/nodejs)
  if(EXISTS ${folder}/acorn/package.json)
    set(KESTRUM_NODE_MODULES ${folder})
    break()
  endif()
endforeach()
if(NOT KESTRUM_NODE_MODULES)
  message(FATAL_ERROR "Emscripten needs acorn: install node-acorn (listed in tools/packages/web.txt)")
endif()
set(ENV{NODE_PATH} ${KESTRUM_NODE_MODULES})
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${KESTRUM_NODE_MODULES})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${KESTRUM_NODE_MODULES})

# Every object of a program with threads must be built for shared memory: flags given with
# -DCMAKE_CXX_FLAGS (or _C_) replace these, so they must hold -pthread too.
set(CMAKE_C_FLAGS_INIT "-pthread")
set(CMAKE_CXX_FLAGS_INIT "-pthread")
# Threads for the engine, its event loop, the viewer's loader and frame workers come from a
# pool of workers started with the page; more start when a program asks for more, without a
# warning, since the page's main thread is free to start them. Memory grows as images and
# meshes need it. No ports: Emscripten would download their sources.
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-pthread -sPTHREAD_POOL_SIZE=8 -sPTHREAD_POOL_SIZE_STRICT=0 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB \
-sMAXIMUM_MEMORY=2GB -sEXIT_RUNTIME=1 -Wno-pthreads-mem-growth")
