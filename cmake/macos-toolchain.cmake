# Cross-builds the macOS module on Linux for one architecture with Debian's
# clang and lld, against a macOS SDK root (usr/include, usr/lib,
# System/Library/Frameworks). scripts/build-macos sets OSTREL_MACOS_ARCH and
# OSTREL_MACOS_SDK and joins the two architectures afterwards.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 20)
set(CMAKE_OSX_DEPLOYMENT_TARGET "11.0" CACHE STRING "")
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)
# Try-compiles see these too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OSTREL_MACOS_ARCH OSTREL_MACOS_SDK OSTREL_CLANG OSTREL_CLANGXX OSTREL_LD64)

if(NOT OSTREL_MACOS_ARCH OR NOT OSTREL_MACOS_SDK)
  message(FATAL_ERROR "macos-toolchain.cmake needs OSTREL_MACOS_ARCH and OSTREL_MACOS_SDK")
endif()
if(NOT OSTREL_CLANG)
  set(OSTREL_CLANG /usr/bin/clang-14)
  set(OSTREL_CLANGXX /usr/bin/clang++-14)
endif()
if(NOT OSTREL_CLANGXX)
  set(OSTREL_CLANGXX "${OSTREL_CLANG}++")
endif()
if(NOT OSTREL_LD64)
  set(OSTREL_LD64 /usr/bin/ld64.lld-14)
endif()

set(_target "${OSTREL_MACOS_ARCH}-apple-macos11.0")
set(CMAKE_C_COMPILER "${OSTREL_CLANG}")
set(CMAKE_CXX_COMPILER "${OSTREL_CLANGXX}")
set(CMAKE_OBJCXX_COMPILER "${OSTREL_CLANGXX}")
foreach(_lang C CXX OBJCXX)
  set(CMAKE_${_lang}_COMPILER_TARGET "${_target}")
endforeach()
# Mach-O archives need LLVM's archiver for their symbol index.
set(CMAKE_AR "/usr/bin/llvm-ar-14" CACHE FILEPATH "")
set(CMAKE_RANLIB "/usr/bin/llvm-ranlib-14" CACHE FILEPATH "")
set(CMAKE_INSTALL_NAME_TOOL "/usr/bin/llvm-install-name-tool-14" CACHE FILEPATH "")
set(CMAKE_OSX_SYSROOT "${OSTREL_MACOS_SDK}")
set(CMAKE_SYSROOT "${OSTREL_MACOS_SDK}")
# Debian's clang defaults to libstdc++; macOS has libc++.
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_OBJCXX_FLAGS_INIT "-stdlib=libc++")
# The SDK copy may lack libSystem and libc++ stubs: no default libraries, and
# the module leaves their symbols to the loader (see the module's link line).
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=${OSTREL_LD64} -mlinker-version=711 -nodefaultlibs")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-fuse-ld=${OSTREL_LD64} -mlinker-version=711 -nodefaultlibs")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=${OSTREL_LD64} -mlinker-version=711 -nodefaultlibs")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH "${OSTREL_MACOS_SDK}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
