// The calling thread, as Foundation's NSThread sees it.
#pragma once

#include "OstrelPlatform/Export.h"

namespace platform {

class OSTREL_PLATFORM_API NSThread
{
public:
	/** Whether the caller runs on the main thread: the host's UI thread. Here
	    that is a host thread driving the main run loop it lent to the
	    platform; main-queue work run by the platform's own thread, while no
	    host lends one, is not on the main thread. */
	static bool isMainThread ();
};

} // namespace platform
