// What a host that knows it drives this platform can ask of it.
#pragma once

#include "OstrelPlatform/Export.h"

#include <chrono>

namespace platform {

/** Waits until no instantiation or view-controller request is pending and
    the main queue is drained; false when `limit` passed first. A real VST 3
    host has no such signal and needs none. */
OSTREL_PLATFORM_API bool waitUntilIdle (std::chrono::milliseconds limit);

/** Before a module that used the platform is unloaded: lets pending work
    finish within `limit`, drops what is still queued after that, and stops
    the platform's threads (they start again when next needed). A task still
    running at the limit is left to finish on its own thread. Returns true
    when everything finished in time. */
OSTREL_PLATFORM_API bool quiesce (std::chrono::milliseconds limit);

/** Keeps the loaded image (a module) holding `address` mapped for the rest
    of the process, whoever unloads it: for work of the system's that will
    call into it whenever it comes (a completion that comes late, or never),
    as dyld keeps an image that Objective-C classes are registered from. */
OSTREL_PLATFORM_API void keepImageLoaded (const void* address);

} // namespace platform
