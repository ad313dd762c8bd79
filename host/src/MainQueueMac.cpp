#include "host/MainQueue.h"

#include <CoreFoundation/CoreFoundation.h>

namespace host {

bool serveMainQueueUntil (const std::function<bool ()>& done, std::chrono::milliseconds limit)
{
	const auto until = std::chrono::steady_clock::now () + limit;
	while (!done ())
	{
		if (std::chrono::steady_clock::now () >= until)
			return false;
		// The main dispatch queue is served by the main thread's run loop.
		CFRunLoopRunInMode (kCFRunLoopDefaultMode, 0.01, false);
	}
	return true;
}

} // namespace host
