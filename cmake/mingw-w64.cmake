# Cross build for 64-bit Windows with the MinGW-w64 toolchain:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTABVET_TESTS=OFF
# The posix-threads compilers bring std::mutex and std::thread; the win32-threads
# ones lack them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TABVET_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TABVET_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TABVET_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TABVET_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TABVET_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A self-contained program: the C and C++ runtimes and winpthread link in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
