#include "audiounit/RackReadiness.h"

#include "OstrelPlatform/CoreFoundation/CFRunLoop.h"
#include "OstrelPlatform/Foundation/NSThread.h"

namespace tavok {

namespace {

// Hosts read every parameter right after a restore and send back what they
// read (Ardour 7: a placeholder read then ends up in the saved project), and
// read the parameter list once, right after initialize: until the
// unit is here the controller has no rack values and no presets to answer.
// A unit on its way usually comes within milliseconds; a cold extension
// launch on a busy Mac (a process started, its code paged in, a sandbox set
// up) takes a second or more. Every wait of one unit shares one limit from
// the first wait, so a unit that never comes holds the host's project once,
// not once per call. Nothing is lost past the limit: the state stays pending
// and the host is told of the rack's values when they come.
constexpr auto kWaitLimit = std::chrono::seconds (2);
// The slice the main run loop turns in while the main thread waits: short,
// so a unit that came is taken in at once.
constexpr platform::CFTimeInterval kRunLoopSlice = 0.01;

} // namespace

bool RackReadiness::beginRequest ()
{
	if (stage != Unit::notAsked)
		return false;
	stage = Unit::onItsWay;
	return true;
}

void RackReadiness::requestEnded (platform::AUAudioUnit* arrived)
{
	if (arrived)
	{
		audioUnit = platform::StrongRef<platform::AUAudioUnit>::retain (arrived);
		stage = Unit::here;
	}
	else
		stage = Unit::notAsked;
	arrival.notify_all ();
}

void RackReadiness::waitForUnit (std::unique_lock<std::mutex>& bridgeLock)
{
	if (stage != Unit::onItsWay)
		return;
	if (waitEnds == std::chrono::steady_clock::time_point ())
		waitEnds = std::chrono::steady_clock::now () + kWaitLimit;
	if (!platform::NSThread::isMainThread ())
	{
		arrival.wait_until (bridgeLock, waitEnds, [this] { return stage != Unit::onItsWay; });
		return;
	}
	// The unit's completion may need this very thread (it may come through
	// the main queue): blocking here would hold it off until the limit.
	while (stage == Unit::onItsWay && std::chrono::steady_clock::now () < waitEnds)
	{
		bridgeLock.unlock ();
		const platform::CFRunLoopRunResult result =
		    platform::CFRunLoopRunInMode (platform::kCFRunLoopDefaultMode, kRunLoopSlice, true);
		bridgeLock.lock ();
		// A loop that cannot turn here (a wait inside a main-queue task) leaves a plain wait.
		if (result == platform::kCFRunLoopRunFinished && stage == Unit::onItsWay)
			arrival.wait_until (bridgeLock, std::min (waitEnds, std::chrono::steady_clock::now () + std::chrono::milliseconds (10)),
			                    [this] { return stage != Unit::onItsWay; });
	}
}

void RackReadiness::keepPending (platform::NSDictionary* state, platform::StrongRef<platform::NSData> fromArchive)
{
	pending = platform::StrongRef<platform::NSDictionary>::retain (state);
	archive = std::move (fromArchive);
}

void RackReadiness::dropPending ()
{
	pending = nullptr;
	archive = nullptr;
}

} // namespace tavok
