// Timers on the main run loop: Foundation's own.
#include "Native.h"

#include "OstrelPlatform/Foundation/NSTimer.h"

#include <cmath>

namespace platform {

NSTimer::NSTimer (bool repeats, Handler block) : repeats (repeats), block (std::move (block)) {}

StrongRef<NSTimer> NSTimer::scheduledTimerWithTimeInterval (double seconds, bool repeats, Handler block)
{
	StrongRef<NSTimer> timer = StrongRef<NSTimer>::adopt (new NSTimer (repeats, std::move (block)));
	NSTimer* self = timer.get ();
	// The run loop's reference, given back by invalidate (or once a one-shot fired).
	self->retain ();
	@autoreleasepool
	{
		// On the main run loop whichever thread asks (scheduledTimer... would
		// take the caller's), in its common modes so that it also fires while
		// the host tracks a menu or a drag.
		::NSTimer* native = [::NSTimer timerWithTimeInterval:(std::isfinite (seconds) ? seconds : 0.0001)
		                                             repeats:repeats
		                                               block:^(::NSTimer*) {
			                                               self->fire ();
		                                               }];
		// Core Foundation's calls, unlike NSRunLoop's, may come from any thread.
		CFRunLoopAddTimer (CFRunLoopGetMain (), (__bridge CFRunLoopTimerRef) native, kCFRunLoopCommonModes);
		// The system timer, retained here until invalidate.
		self->timerId = reinterpret_cast<uintptr_t> (CFBridgingRetain (native));
	}
	return timer;
}

void NSTimer::fire ()
{
	if (!valid.load ())
		return;
	StrongRef<NSTimer> keep = StrongRef<NSTimer>::retain (this);
	if (block)
		block (this);
	if (!repeats)
		invalidate ();
}

void NSTimer::invalidate ()
{
	if (valid.exchange (false))
	{
		if (const uintptr_t native = timerId.exchange (0))
		{
			CFRunLoopTimerRef timer = reinterpret_cast<CFRunLoopTimerRef> (native);
			CFRunLoopTimerInvalidate (timer); // from any thread, as NSTimer's invalidate is not
			CFRelease (timer);
		}
		release ();
	}
}

} // namespace platform
