#include "processor/UnitComeback.h"

#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/LogLines.h"

#include "audiounit/BridgeMutex.h"
#include "processor/ProcessorLink.h"

#include "OstrelPlatform/Foundation/NSLog.h"
#include "OstrelPlatform/Foundation/NSNotificationCenter.h"

namespace tavok {

void UnitComeback::observe (platform::AUAudioUnit* unit)
{
	std::shared_ptr<ProcessorLink> processorLink = processor.link;
	const uint64_t generation = processor.presence.generation ();
	invalidationObserver = platform::NSNotificationCenter::defaultCenter ().addObserverForName (
	    platform::kAudioComponentInstanceInvalidationNotification, unit, [processorLink, generation] {
		    // Taken in here, on the system's thread: a host call on another
		    // thread meanwhile must find the unit gone, not wait for a queue.
		    if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
		    {
			    processor->comeback.wentAway (generation);
			    processor->release ();
		    }
	    });
}

void UnitComeback::wentAway (uint64_t generation)
{
	UnitWiring::Withdrawn withdrawn;
	// Released after the lock: a unit's end may take a while (an extension's connection).
	platform::StrongRef<platform::AUAudioUnit> gone;
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		// A later unit, or a second notice of this one, is not touched.
		if (!processor.presence.holds (generation))
			return;
		// No render from here, and nothing of ours left on the dead unit.
		processor.renderBridge.blocks ().withdraw ();
		withdrawn = processor.wiring.withdraw ();
		gone = processor.presence.wentAway (generation, [this] { return processor.rackValues.shown (); });
		std::lock_guard<std::mutex> controllerLock (processor.controllerMutex);
		// What the host sets from now on is kept for the next unit.
		processor.readiness.values = RackReadiness::Values::placeholders;
	}
	// Observers go outside the lock: one may be running, waiting for it.
	withdrawn.remove ();
	platform::NSLog (logline::kUnitWentAway);
	processor.editorLink.show (generation);
	askAgain (true);
}

void UnitComeback::askAgain (bool unitEnded)
{
	std::shared_ptr<ProcessorLink> processorLink = processor.link;
	const Comeback::Next next = processor.presence.next (unitEnded, [processorLink] {
		if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
		{
			processor->wiring.request ();
			processor->release ();
		}
	});
	if (next == Comeback::Next::askNow)
		processor.wiring.request ();
	else if (next == Comeback::Next::givenUp)
	{
		{
			std::lock_guard<std::mutex> lock (bridgeMutex);
			processor.presence.giveUp ();
		}
		platform::NSLog (logline::kRackNotBack, processor.presence.requestsSinceGone ());
		processor.editorLink.show (0);
	}
}

void UnitComeback::noneCame ()
{
	// Only where a unit went away: a first request that brings none is asked
	// again at the next initialize.
	if (processor.presence.comebackUnderWay ())
		askAgain (false);
}

void UnitComeback::timedOut (uint64_t request)
{
	bool gaveUp = false;
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		gaveUp = processor.presence.timedOut (request);
	}
	if (gaveUp)
		noneCame ();
}

} // namespace tavok
