// The Objective-C classes this layer defines, named for this build. The
// runtime has one class per name in a process: a host that loads two builds
// of the module (an update beside the old copy) would get "Class ... is
// implemented in both" and one build's class for both. Each build's names
// carry a suffix of its own (OSTREL_OBJC_SUFFIX, set by CMake).
#pragma once

#ifndef OSTREL_OBJC_SUFFIX
#error "OSTREL_OBJC_SUFFIX names this build's Objective-C classes (CMake sets it)"
#endif

#define OSTREL_OBJC_JOIN2(name, suffix) name##_##suffix
#define OSTREL_OBJC_JOIN(name, suffix) OSTREL_OBJC_JOIN2 (name, suffix)

#define OstrelPlatformFlippedView OSTREL_OBJC_JOIN (OstrelPlatformFlippedView, OSTREL_OBJC_SUFFIX)
#define OstrelPlatformKeyValueObserver OSTREL_OBJC_JOIN (OstrelPlatformKeyValueObserver, OSTREL_OBJC_SUFFIX)
