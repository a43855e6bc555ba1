# Cross toolchain for the 32-bit Windows build: MinGW-w64 (posix thread
# model) targeting i686, with Wine to run the test executables.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(EWP_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${EWP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${EWP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${EWP_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${EWP_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${EWP_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${EWP_MINGW_TRIPLE}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${EWP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the Windows executables through Wine, in a prefix of the build
# tree's own (see wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh --prefix ${CMAKE_BINARY_DIR}/wineprefix)
