# Building for Linux on aarch64 with Debian's cross compiler
# (g++-aarch64-linux-gnu); the programs and tests run under qemu-user.
#
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# GoogleTest for the target is not in Debian's cross packages: build it from
# /usr/src/googletest with this file and name it with -DGTest_DIR=PREFIX/lib/cmake/GTest
# (tools/cross-test.sh does both).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(kb_sysroot /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${kb_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L: the target's dynamic loader and libraries for programs that are not
# static (the test program).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${kb_sysroot})
