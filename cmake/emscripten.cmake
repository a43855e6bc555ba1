# Toolchain for the WebAssembly build: Debian's emscripten, with node to run
# what it builds. emcc runs its JavaScript optimiser under node; with a node
# that does not look in Debian's own module folder, the optimiser's parser
# (node-acorn) is found only through NODE_PATH, so every compile and link is
# started with it set.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

set(EWP_NODE_PATH /usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${EWP_NODE_PATH})
set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${EWP_NODE_PATH})
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${EWP_NODE_PATH})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${EWP_NODE_PATH})
