# Cross-builds the macOS module on Linux for one architecture with Debian's
# clang and lld, against a macOS SDK root (usr/include, usr/lib,
# System/Library/Frameworks). scripts/build-macos sets OSTREL_MACOS_ARCH and
# OSTREL_MACOS_SDK and joins the two architectures afterwards; it also
# names the LLVM release (OSTREL_LLVM_VERSION, 19 where Debian has it: the
# nearest to the Xcode toolchains Macs build with).
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 20)
set(CMAKE_OSX_DEPLOYMENT_TARGET "11.0" CACHE STRING "")
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)
# Try-compiles see these too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OSTREL_MACOS_ARCH OSTREL_MACOS_SDK OSTREL_CLANG OSTREL_CLANGXX OSTREL_LD64 OSTREL_LLVM_VERSION)

if(NOT OSTREL_MACOS_ARCH OR NOT OSTREL_MACOS_SDK)
  message(FATAL_ERROR "macos-toolchain.cmake needs OSTREL_MACOS_ARCH and OSTREL_MACOS_SDK")
endif()
if(NOT OSTREL_LLVM_VERSION)
  set(OSTREL_LLVM_VERSION 14)
endif()
set(_llvm "-${OSTREL_LLVM_VERSION}")
if(NOT OSTREL_CLANG)
  set(OSTREL_CLANG /usr/bin/clang${_llvm})
  set(OSTREL_CLANGXX /usr/bin/clang++${_llvm})
endif()
if(NOT OSTREL_CLANGXX)
  set(OSTREL_CLANGXX "${OSTREL_CLANG}++")
endif()
if(NOT OSTREL_LD64)
  set(OSTREL_LD64 /usr/bin/ld64.lld${_llvm})
endif()

set(_target "${OSTREL_MACOS_ARCH}-apple-macos11.0")
set(CMAKE_C_COMPILER "${OSTREL_CLANG}")
set(CMAKE_CXX_COMPILER "${OSTREL_CLANGXX}")
set(CMAKE_OBJCXX_COMPILER "${OSTREL_CLANGXX}")
foreach(_lang C CXX OBJCXX)
  set(CMAKE_${_lang}_COMPILER_TARGET "${_target}")
endforeach()
# Mach-O archives need LLVM's archiver for their symbol index.
set(CMAKE_AR "/usr/bin/llvm-ar${_llvm}" CACHE FILEPATH "")
set(CMAKE_RANLIB "/usr/bin/llvm-ranlib${_llvm}" CACHE FILEPATH "")
set(CMAKE_INSTALL_NAME_TOOL "/usr/bin/llvm-install-name-tool${_llvm}" CACHE FILEPATH "")
set(CMAKE_OSX_SYSROOT "${OSTREL_MACOS_SDK}")
set(CMAKE_SYSROOT "${OSTREL_MACOS_SDK}")
# Debian's clang defaults to libstdc++; macOS has libc++.
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_OBJCXX_FLAGS_INIT "-stdlib=libc++")
# The C and C++ runtimes are bound to libSystem and libc++ by name, as
# Xcode's link binds them: through the SDK root's stubs where it has them,
# else through the stubs kept in platform/macos/stubs (the symbols the module
# uses; scripts/make-macos-stubs writes them). OSTREL_MACOS_RUNTIME_LOOKUP
# leaves the runtimes to the loader instead: only for that script, which reads
# what the module uses from such a build.
option(OSTREL_MACOS_RUNTIME_LOOKUP "Leave the C and C++ runtimes to the loader (scripts/make-macos-stubs only)" OFF)
# Every architecture's link leaves room for a code signature (lld signs only
# arm64 by default): scripts/macos_codesign.py replaces it with the bundle's.
set(_link "-fuse-ld=${OSTREL_LD64} -mlinker-version=711 -nodefaultlibs -Wl,-adhoc_codesign")
# CoreAudioKit likewise, for SDK roots without it.
if(NOT EXISTS "${OSTREL_MACOS_SDK}/System/Library/Frameworks/CoreAudioKit.framework")
  string(APPEND _link " -F${CMAKE_CURRENT_LIST_DIR}/../platform/macos/stubs")
endif()
if(OSTREL_MACOS_RUNTIME_LOOKUP)
  string(APPEND _link " -Wl,-undefined,dynamic_lookup")
else()
  if(NOT EXISTS "${OSTREL_MACOS_SDK}/usr/lib/libSystem.tbd")
    string(APPEND _link " -L${CMAKE_CURRENT_LIST_DIR}/../platform/macos/stubs")
  endif()
  set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "-lc++ -lSystem")
  set(CMAKE_OBJCXX_STANDARD_LIBRARIES_INIT "-lc++ -lSystem")
  set(CMAKE_C_STANDARD_LIBRARIES_INIT "-lSystem")
endif()
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_link}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_link}")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH "${OSTREL_MACOS_SDK}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
