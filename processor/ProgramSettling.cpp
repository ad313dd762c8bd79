// A program change meets the host's parameter changes in flight: the unit
// takes the preset at once, on the host's thread, while changes the host
// queued before it reach the rack in the next process call, after it. So the
// rack may end on the host's value where the controller shows the preset's.
// Once that call has ended, the controller takes what the rack holds, except
// for parameters the host has set on the controller since (their changes
// are still on their way to the rack, and will make it agree).
#include "processor/OstrelVST3BridgeProcessor.h"

#include "audiounit/BridgeMutex.h"

#include "OstrelPlatform/Foundation/NSThread.h"
#include "OstrelPlatform/Foundation/NSTimer.h"
#include "OstrelPlatform/dispatch/dispatch.h"

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// How often the main thread looks whether the call has ended, and for how
// long: a host that stops processing has nothing in flight.
constexpr double kLookEvery = 0.005;
constexpr int kLooks = 200;

} // namespace

void OstrelVST3BridgeProcessor::settleAfterNextProcessCall ()
{
	{
		std::lock_guard<std::mutex> lock (controllerMutex);
		hostSetSinceProgram = 0;
	}
	const uint32 firstAfter = renderBridge.processCallsBegun () + 1;
	std::shared_ptr<ProcessorLink> processorLink = link;
	int looks = 0;
	platform::NSTimer::scheduledTimerWithTimeInterval (kLookEvery, true, [processorLink, firstAfter, looks] (platform::NSTimer* timer) mutable {
		OstrelVST3BridgeProcessor* processor = processorLink->acquire ();
		if (!processor)
		{
			timer->invalidate ();
			return;
		}
		// Counts wrap: compared as a distance.
		const bool ended = static_cast<int32> (processor->renderBridge.processCallsFinished () - firstAfter) >= 0;
		if (ended || ++looks >= kLooks)
		{
			timer->invalidate ();
			// A timer may fire with the platform's views' lock held, which
			// the bridge's locks never come after: settled as a main-queue task.
			platform::dispatch_async (platform::dispatch_get_main_queue (), [processorLink] {
				if (OstrelVST3BridgeProcessor* settling = processorLink->acquire ())
				{
					settling->settleWithRack ();
					settling->release ();
				}
			});
		}
		processor->release ();
	});
}

void OstrelVST3BridgeProcessor::settleWithRack ()
{
	bool changed = false;
	{
		std::lock_guard<std::mutex> bridgeLock (bridgeMutex);
		platform::AUAudioUnit* unit = presence.unit ();
		std::lock_guard<std::mutex> lock (controllerMutex);
		changed = initialized && unit && takeRackValues (unit->parameterTree (), hostSetSinceProgram);
		if (changed)
			readiness.values = RackReadiness::Values::rack;
	}
	if (!changed)
		return;
	hostOutbox.postRackValues ();
	if (platform::NSThread::isMainThread ())
		deliverToHost ();
}

} // namespace tavok
