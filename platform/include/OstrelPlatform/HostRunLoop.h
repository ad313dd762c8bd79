// A host's UI-thread run loop, lent to the platform. Where the system has no
// main run loop of its own (a plug-in on Linux), the host's UI thread plays
// the main thread: while a host run loop is known, the main queue, the
// platform's timers and its window events run on it; while none is, a
// thread of the platform's runs them, so no work waits for a window.
#pragma once

#include "OstrelPlatform/Foundation/NSObject.h"
#include "OstrelPlatform/Export.h"

#include <cstdint>
#include <functional>

namespace platform {

/** What the platform asks of a host's run loop. Every call comes on the
    host's UI thread; so do the callbacks. */
class OSTREL_PLATFORM_API HostRunLoop : public NSObject
{
public:
	using Callback = std::function<void ()>;

	/** Calls `ready` whenever `fd` is readable. False when the host refused. */
	virtual bool watchFileDescriptor (int fd, Callback ready) = 0;
	/** Calls `fire` every `milliseconds` until stopTimer. False when the host refused. */
	virtual bool startTimer (uint32_t milliseconds, Callback fire) = 0;
	virtual void stopTimer () = 0;
	/** Ends every registration with the host. */
	virtual void stopWatching () = 0;
	const char* className () const override { return "HostRunLoop"; }
};

/** Lends a host's run loop (retained) to the main queue; call on the host's
    UI thread. Several may be known (one per open editor): the first known
    drives, the next takes over when it goes. Adding one that is known
    already only counts it again. */
OSTREL_PLATFORM_API void addHostRunLoop (HostRunLoop* runLoop);
/** Takes back one lending of `runLoop`; call on the host's UI thread. When
    the last lending of the last run loop goes, the platform's own thread
    takes over, with the queue's order kept. */
OSTREL_PLATFORM_API void removeHostRunLoop (HostRunLoop* runLoop);

} // namespace platform
