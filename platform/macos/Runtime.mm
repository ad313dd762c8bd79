// What only a Linux host needs of the platform: nothing to do here. The
// application's main run loop is the host's UI thread, the system runs and
// finds audio-unit extensions, and no thread of ours outlives a call.
#include "OstrelPlatform/HostRunLoop.h"
#include "OstrelPlatform/Runtime.h"

namespace platform {

void addHostRunLoop (HostRunLoop*) {}

void removeHostRunLoop (HostRunLoop*) {}

bool waitUntilIdle (std::chrono::milliseconds)
{
	return true;
}

bool quiesce (std::chrono::milliseconds)
{
	return true;
}

} // namespace platform
