# The web build's toolchain: Debian's Emscripten toolchain, with the
# environment its compiler needs (node's modules, such as acorn, which emcc
# runs when it links; the Python it runs under) carried into the build itself
# by a compiler and linker launcher, so that a plain `cmake --build build/web`
# builds as `cmake --build --preset web` does.
set(KZR_WEB_ENVIRONMENT NODE_PATH=/usr/share/nodejs EMSDK_PYTHON=/usr/bin/python3)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
foreach(language IN ITEMS C CXX)
  set(CMAKE_${language}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${KZR_WEB_ENVIRONMENT})
  set(CMAKE_${language}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env ${KZR_WEB_ENVIRONMENT})
endforeach()
