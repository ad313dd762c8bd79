#include "OstrelPlatform/Foundation/NSTimer.h"

#include "MainRunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform {

NSTimer::NSTimer (bool repeats, Handler block) : repeats (repeats), block (std::move (block)) {}

StrongRef<NSTimer> NSTimer::scheduledTimerWithTimeInterval (double seconds, bool repeats, Handler block)
{
	StrongRef<NSTimer> timer = StrongRef<NSTimer>::adopt (new NSTimer (repeats, std::move (block)));
	// As Foundation: intervals below a tenth of a millisecond are taken as that.
	const double interval = std::isfinite (seconds) ? std::max (seconds, 0.0001) : 0.0001;
	const auto duration = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
	    std::chrono::duration<double> (interval));
	// The run loop's reference, given back by invalidate.
	timer->retain ();
	NSTimer* self = timer.get ();
	self->timerId = mainRunLoop ().addTimer (duration, repeats, [self] { self->fire (); });
	return timer;
}

void NSTimer::fire ()
{
	if (!valid.load ())
		return;
	StrongRef<NSTimer> keep = StrongRef<NSTimer>::retain (this);
	if (block)
		block (this);
	// The run loop drops a timer that does not repeat once it has fired
	// (it may fire before its id is known here); give back its reference.
	if (!repeats && valid.exchange (false))
		release ();
}

void NSTimer::invalidate ()
{
	if (valid.exchange (false))
	{
		mainRunLoop ().removeTimer (timerId.load ());
		release ();
	}
}

} // namespace platform
