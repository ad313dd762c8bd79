# The VST 3 SDK as one static library. Debian ships the interfaces and part of
# the helper classes; the pieces it lacks come from sdk/ unless the chosen SDK
# root carries them itself.
# A Mac has no Debian copy: unless VST3_SDK_ROOT names one, Steinberg's SDK
# is fetched at the release the project is tested with.
if(CMAKE_HOST_APPLE)
  set(_default_sdk "")
else()
  set(_default_sdk "/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK")
endif()
set(VST3_SDK_ROOT "${_default_sdk}" CACHE PATH "Root of the VST 3 SDK (pluginterfaces, base, public.sdk)")
if(CMAKE_HOST_APPLE AND NOT VST3_SDK_ROOT)
  include(FetchContent)
  FetchContent_Declare(vst3sdk
    GIT_REPOSITORY https://github.com/steinbergmedia/vst3sdk.git
    GIT_TAG v3.7.14_build_55
    GIT_SHALLOW ON
    # cmake: the SDK's own CMake modules, which its validator's build needs
    # (scripts/check-on-mac builds it from this copy).
    GIT_SUBMODULES base cmake pluginterfaces public.sdk)
  FetchContent_GetProperties(vst3sdk)
  if(NOT vst3sdk_POPULATED)
    # Sources only: the module does not build the SDK's own CMake project.
    FetchContent_Populate(vst3sdk)
  endif()
  set(VST3_SDK_ROOT "${vst3sdk_SOURCE_DIR}" CACHE PATH "Root of the VST 3 SDK (pluginterfaces, base, public.sdk)" FORCE)
endif()

if(NOT EXISTS "${VST3_SDK_ROOT}/pluginterfaces/base/funknown.h")
  message(FATAL_ERROR "No VST 3 SDK at VST3_SDK_ROOT=${VST3_SDK_ROOT}; run scripts/setup first")
endif()

set(_sdk "${VST3_SDK_ROOT}")
set(VST3_SDK_SOURCES
  ${_sdk}/pluginterfaces/base/conststringtable.cpp
  ${_sdk}/pluginterfaces/base/coreiids.cpp
  ${_sdk}/pluginterfaces/base/funknown.cpp
  ${_sdk}/pluginterfaces/base/ustring.cpp
  ${_sdk}/base/source/baseiids.cpp
  ${_sdk}/base/source/fbuffer.cpp
  ${_sdk}/base/source/fdebug.cpp
  ${_sdk}/base/source/fobject.cpp
  ${_sdk}/base/source/fstreamer.cpp
  ${_sdk}/base/source/fstring.cpp
  ${_sdk}/base/source/updatehandler.cpp
  ${_sdk}/base/thread/source/flock.cpp
  ${_sdk}/public.sdk/source/common/memorystream.cpp
  ${_sdk}/public.sdk/source/common/pluginview.cpp
  ${_sdk}/public.sdk/source/vst/vstbus.cpp
  ${_sdk}/public.sdk/source/vst/vstcomponentbase.cpp
  ${_sdk}/public.sdk/source/vst/vsteditcontroller.cpp
  ${_sdk}/public.sdk/source/vst/vstinitiids.cpp
  ${_sdk}/public.sdk/source/vst/vstparameters.cpp
)

# Our stand-ins, each used only where the SDK root lacks the original.
set(_standins
  public.sdk/source/common/commoniids.cpp
  public.sdk/source/main/pluginfactory.cpp
  public.sdk/source/vst/vstsinglecomponenteffect.cpp
)
foreach(_f IN LISTS _standins)
  if(EXISTS "${_sdk}/${_f}")
    list(APPEND VST3_SDK_SOURCES "${_sdk}/${_f}")
  else()
    list(APPEND VST3_SDK_SOURCES "${CMAKE_SOURCE_DIR}/sdk/${_f}")
  endif()
endforeach()
# Newer SDKs' plug-in factory hands the host's timer to base/source/timer.cpp.
if(EXISTS "${_sdk}/base/source/timer.cpp")
  list(APPEND VST3_SDK_SOURCES "${_sdk}/base/source/timer.cpp")
endif()
# The SDK's own single-component effect compiles the edit controller into
# itself, under its renamed setState/getState; it must not be built twice.
set(_effect "${_sdk}/public.sdk/source/vst/vstsinglecomponenteffect.cpp")
if(EXISTS "${_effect}")
  file(STRINGS "${_effect}" _includes_controller REGEX "#include \"public.sdk/source/vst/vsteditcontroller.cpp\"")
  if(_includes_controller)
    list(REMOVE_ITEM VST3_SDK_SOURCES "${_sdk}/public.sdk/source/vst/vsteditcontroller.cpp")
  endif()
endif()

# The module main holds exported entry points, so it is compiled into the module
# itself rather than pulled from the static library.
if(APPLE)
  set(_main public.sdk/source/main/macmain.cpp)
else()
  set(_main public.sdk/source/main/linuxmain.cpp)
endif()
if(EXISTS "${_sdk}/${_main}")
  set(VST3_SDK_MODULE_MAIN "${_sdk}/${_main}")
else()
  set(VST3_SDK_MODULE_MAIN "${CMAKE_SOURCE_DIR}/sdk/${_main}")
endif()

add_library(vst3sdk STATIC ${VST3_SDK_SOURCES})
target_include_directories(vst3sdk SYSTEM PUBLIC "${_sdk}" "${CMAKE_SOURCE_DIR}/sdk")
target_compile_definitions(vst3sdk PUBLIC $<IF:$<CONFIG:Debug>,DEVELOPMENT=1,RELEASE=1>)
set_target_properties(vst3sdk PROPERTIES POSITION_INDEPENDENT_CODE ON)
if(APPLE)
  # fstring.cpp converts text with Core Foundation.
  target_link_libraries(vst3sdk PUBLIC "-framework CoreFoundation")
endif()
# Third-party code: build it quietly.
target_compile_options(vst3sdk PRIVATE -w)
