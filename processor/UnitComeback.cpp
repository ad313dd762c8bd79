// A unit whose extension went away (on a Mac its process crashed or was
// killed; the system says so with a notification, on a thread of its own,
// and the unit's render block answers kAudioComponentErr_InstanceInvalidated),
// and the ones asked for in its place (Comeback). The unit is gone for every
// host call from the moment the system says so. Nothing the instance knew of
// the rack is lost: the state the unit last gave or took stays kept, with
// what was done since, in the order done, for saves and for the next unit.
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/LogLines.h"

#include "audiounit/BridgeMutex.h"
#include "editor/RackBridgeView.h"
#include "processor/ProcessorLink.h"

#include "OstrelPlatform/Foundation/NSLog.h"
#include "OstrelPlatform/Foundation/NSNotificationCenter.h"
#include "OstrelPlatform/dispatch/dispatch.h"

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

void OstrelVST3BridgeProcessor::observeInvalidation (platform::AUAudioUnit* unit)
{
	std::shared_ptr<ProcessorLink> processorLink = link;
	const uint64_t generation = presence.generation ();
	invalidationObserver = platform::NSNotificationCenter::defaultCenter ().addObserverForName (
	    platform::kAudioComponentInstanceInvalidationNotification, unit, [processorLink, generation] {
		    // Taken in here, on the system's thread: a host call on another
		    // thread meanwhile must find the unit gone, not wait for a queue.
		    if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
		    {
			    processor->unitWentAway (generation);
			    processor->release ();
		    }
	    });
}

void OstrelVST3BridgeProcessor::takeInWhatTheAudioThreadSaw ()
{
	const RenderBridge::DroppedMIDI dropped = renderBridge.takeDroppedMIDI ();
	if (dropped.withoutEvent)
		platform::NSLog (logline::kMIDIWithoutEventDropped, static_cast<unsigned> (dropped.withoutEvent));
	if (dropped.sysExTooLong)
		platform::NSLog (logline::kSysExDropped, static_cast<unsigned> (dropped.sysExTooLong), static_cast<unsigned> (RenderBlocks::kSysExBytes));
	if (const uint64_t ended = renderBridge.takeEndedUnit ())
		unitWentAway (ended);
}

std::vector<AwayEdit> OstrelVST3BridgeProcessor::valuesShown ()
{
	std::vector<AwayEdit> values;
	std::lock_guard<std::mutex> lock (controllerMutex);
	// The program first: the values shown came after it.
	if (initialized && shownPresetNumber >= 0)
		values.push_back (AwayEdit {kProgramParameterId, static_cast<double> (shownPresetNumber)});
	for (int32 i = 0; initialized && i < kRackParameterCount; ++i)
		if (const Parameter* parameter = getParameterObject (static_cast<ParamID> (kFirstRackParameterId + i)))
			values.push_back (AwayEdit {static_cast<ParamID> (kFirstRackParameterId + i), parameter->getNormalized ()});
	return values;
}

void OstrelVST3BridgeProcessor::unitWentAway (uint64_t generation)
{
	WithdrawnFromUnit withdrawn;
	// Released after the lock: a unit's end may take a while (an extension's connection).
	platform::StrongRef<platform::AUAudioUnit> gone;
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		// A later unit, or a second notice of this one, is not touched.
		if (!presence.holds (generation))
			return;
		// No render from here, and nothing of ours left on the dead unit.
		renderBridge.blocks ().withdraw ();
		withdrawn = withdrawFromAudioUnit ();
		gone = presence.wentAway (generation, [this] { return valuesShown (); });
		std::lock_guard<std::mutex> controllerLock (controllerMutex);
		// What the host sets from now on is kept for the next unit.
		readiness.values = RackReadiness::Values::placeholders;
	}
	// Observers go outside the lock: one may be running, waiting for it.
	withdrawn.remove ();
	platform::NSLog (logline::kUnitWentAway);
	showInEditor (generation);
	askAgain (true);
}

void OstrelVST3BridgeProcessor::askAgain (bool unitEnded)
{
	std::shared_ptr<ProcessorLink> processorLink = link;
	const Comeback::Next next = presence.next (unitEnded, [processorLink] {
		if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
		{
			processor->requestAudioUnit ();
			processor->release ();
		}
	});
	if (next == Comeback::Next::askNow)
		requestAudioUnit ();
	else if (next == Comeback::Next::givenUp)
	{
		{
			std::lock_guard<std::mutex> lock (bridgeMutex);
			presence.giveUp ();
		}
		platform::NSLog (logline::kRackNotBack, presence.requestsSinceGone ());
		showInEditor (0);
	}
}

void OstrelVST3BridgeProcessor::noUnitCameBack ()
{
	// Only where a unit went away: a first request that brings none is asked
	// again at the next initialize.
	if (presence.comebackUnderWay ())
		askAgain (false);
}

void OstrelVST3BridgeProcessor::requestTimedOut (uint64_t request)
{
	bool gaveUp = false;
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		gaveUp = presence.timedOut (request);
	}
	if (gaveUp)
		noUnitCameBack ();
}

} // namespace tavok
