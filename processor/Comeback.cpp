/*
 * Counts the requests made since a unit went away and answers each further loss with ask now, ask
 * later or give up.
 */
#include "processor/Comeback.h"

#include <iterator>

namespace tavok {

void Comeback::restart ()
{
	stop ();
	attempts = 0;
}

void Comeback::stop ()
{
	pauseTimer.cancel ();
	requestTimer.cancel ();
}

void Comeback::unitArrived ()
{
	requestTimer.cancel ();
	arrivedAt = std::chrono::steady_clock::now ();
}

Comeback::Next Comeback::next (bool unitEnded, std::function<void ()> ask)
{
	if (unitEnded && std::chrono::steady_clock::now () - arrivedAt.load () >= kLivedLongEnough)
		attempts = 0;
	const int attempt = attempts.load () + 1;
	if (attempt > 1 + static_cast<int> (std::size (kPauses)))
		return Next::givenUp;
	attempts = attempt;
	if (attempt == 1)
		return Next::askNow;
	// Attempt 2 waits kPauses[0], 1 second, and attempt 3 waits kPauses[1], 5 seconds; a fourth
	// has already returned givenUp.
	pauseTimer.start (kPauses[attempt - 2], std::move (ask));
	return Next::askLater;
}

} // namespace tavok
