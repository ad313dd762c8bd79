// The ladder of requests that bring a unit back after one went away: a new
// unit is asked for at once; one that does not come (no unit, or no answer
// within a bound), or goes away again soon, is asked for again after a
// pause, then after a longer one, and then no more: the instance has given
// up until the host initializes it again. A unit that lived long enough
// starts the ladder afresh. Any thread; the timers fire on the main queue.
#pragma once

#include "processor/PendingTimer.h"

#include <atomic>
#include <chrono>
#include <functional>

namespace tavok {

class Comeback
{
public:
	// The pauses before the second and third requests.
	static constexpr double kPauses[] = {1.0, 5.0};
	static constexpr auto kLivedLongEnough = std::chrono::seconds (30);
	// A request that has not completed by then counts as failed.
	static constexpr double kRequestBound = 10.0;

	enum class Next
	{
		askNow,
		askLater, // the ask given to next () runs after a pause, on the main queue
		givenUp,
	};

	/** initialize: the ladder starts afresh, and nothing it planned runs. */
	void restart ();
	/** A unit came: its request's bound is off, and its life counted from now. */
	void unitArrived ();
	/** A unit went away (`unitEnded`), or a request in a gone one's place
	    brought none: the next step, `ask` being run after the pause where
	    there is one. */
	Next next (bool unitEnded, std::function<void ()> ask);
	/** Whether a request now is one in a gone unit's place. */
	bool underWay () const { return attempts.load () > 0; }
	/** A request in a gone unit's place is on its way: `failed` runs if it
	    has not come within the bound. */
	void bound (std::function<void ()> failed) { requestTimer.start (kRequestBound, std::move (failed)); }
	/** The requests made since a unit went away. */
	int attemptsMade () const { return attempts.load (); }
	/** Nothing planned runs from now on (the processor goes). */
	void stop ();

private:
	std::atomic<int> attempts {0};
	std::atomic<std::chrono::steady_clock::time_point> arrivedAt {};
	PendingTimer pauseTimer;
	PendingTimer requestTimer;
};

} // namespace tavok
