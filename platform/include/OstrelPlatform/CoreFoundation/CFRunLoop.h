// Running the calling thread's run loop for a while, as Core Foundation's
// CFRunLoopRunInMode: what a thread that must wait for work of the main
// queue does when it is the main thread itself.
#pragma once

#include "OstrelPlatform/Export.h"

#include <cstdint>

namespace platform {

using CFTimeInterval = double;
using CFRunLoopMode = const char*;

/** The mode the main queue, timers and window events run in. */
OSTREL_PLATFORM_API extern const CFRunLoopMode kCFRunLoopDefaultMode;

enum CFRunLoopRunResult : int32_t
{
	kCFRunLoopRunFinished = 1,      // nothing to run on this thread's loop (here: not the main thread, or the loop is busy further up this thread)
	kCFRunLoopRunStopped = 2,
	kCFRunLoopRunTimedOut = 3,      // `seconds` passed
	kCFRunLoopRunHandledSource = 4, // with returnAfterSourceHandled: something ran
};

/** Runs the calling thread's run loop in `mode` for up to `seconds`. On the
    main thread that runs the main queue's tasks, timers and window events;
    on any other thread there is nothing to run and it returns
    kCFRunLoopRunFinished at once. Whatever runs may call back into the
    caller's own code. */
OSTREL_PLATFORM_API CFRunLoopRunResult CFRunLoopRunInMode (CFRunLoopMode mode, CFTimeInterval seconds,
                                                           bool returnAfterSourceHandled);

} // namespace platform
