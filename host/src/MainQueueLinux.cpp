/*
 * Waits once for the platform to go idle, then asks `done` once.
 */
#include "host/MainQueue.h"

#include "OstrelPlatform/Runtime.h"

namespace host {

bool serveMainQueueUntil (const std::function<bool ()>& done, std::chrono::milliseconds limit)
{
	platform::waitUntilIdle (limit);
	return done ();
}

} // namespace host
