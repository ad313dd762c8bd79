// Timers on the main run loop, as Foundation's NSTimer.
#pragma once

#include "OstrelPlatform/Foundation/NSObject.h"
#include "OstrelPlatform/Foundation/StrongRef.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace platform {

class OSTREL_PLATFORM_API NSTimer : public NSObject
{
public:
	using Handler = std::function<void (NSTimer* timer)>;

	/** A timer on the main run loop, which keeps it until it is invalidated
	    (or, when it does not repeat, until it has fired). */
	static StrongRef<NSTimer> scheduledTimerWithTimeInterval (double seconds, bool repeats, Handler block);

	/** Stops the timer; once this returns its block is not running (unless
	    this is called from the block) and never runs again. */
	void invalidate ();
	bool isValid () const { return valid.load (); }
	const char* className () const override { return "NSTimer"; }

private:
	NSTimer (bool repeats, Handler block);
	void fire ();

	bool repeats;
	Handler block;
	std::atomic<bool> valid {true};
	std::atomic<uint64_t> timerId {0};
};

} // namespace platform
