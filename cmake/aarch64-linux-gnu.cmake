# Cross build for AArch64 Linux with Debian's g++-aarch64-linux-gnu. Test
# programs run under qemu-user, so ctest and gtest_discover_tests work as in a
# native build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries, headers and packages come from the target's tree only; programs
# (the build tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(MV_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(NOT MV_QEMU_AARCH64)
  message(FATAL_ERROR "qemu-aarch64 not found: install the package qemu-user")
endif()
# -L: where the emulated program finds the dynamic loader and the C library.
set(CMAKE_CROSSCOMPILING_EMULATOR ${MV_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
