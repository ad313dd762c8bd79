// A unit whose extension went away (on a Mac its process crashed or was
// killed; the system says so with a notification, and the unit's render
// block answers kAudioComponentErr_InstanceInvalidated), and the one asked
// for in its place. Nothing the instance knew of the rack is lost: the
// state the unit last gave or took stays kept, with the values the
// controller shows since, for saves and for the next unit.
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/LogLines.h"

#include "audiounit/BridgeMutex.h"
#include "editor/RackBridgeView.h"
#include "processor/ProcessorLink.h"

#include "OstrelPlatform/Foundation/NSLog.h"
#include "OstrelPlatform/Foundation/NSNotificationCenter.h"
#include "OstrelPlatform/Foundation/NSTimer.h"
#include "OstrelPlatform/dispatch/dispatch.h"

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// A new unit is asked for at once; one that does not come, or goes away
// again soon, is asked for again after these pauses, then no more (the
// host may reload the plug-in). A unit that lived this long starts afresh.
constexpr double kComebackPauses[] = {1.0, 5.0};
constexpr auto kLivedLongEnough = std::chrono::seconds (30);

} // namespace

void OstrelVST3BridgeProcessor::observeInvalidation (platform::AUAudioUnit* unit)
{
	std::shared_ptr<ProcessorLink> processorLink = link;
	const void* which = unit;
	invalidationObserver = platform::NSNotificationCenter::defaultCenter ().addObserverForName (
	    platform::kAudioComponentInstanceInvalidationNotification, unit, [processorLink, which] {
		    // Posted on a thread of the system's: taken in on the main queue.
		    platform::dispatch_async (platform::dispatch_get_main_queue (), [processorLink, which] {
			    if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
			    {
				    processor->unitWentAway (which);
				    processor->release ();
			    }
		    });
	    });
}

void OstrelVST3BridgeProcessor::takeInEndedRender ()
{
	if (const void* ended = renderBridge.takeEndedUnit ())
		unitWentAway (ended);
}

std::vector<AwayEdit> OstrelVST3BridgeProcessor::valuesShown ()
{
	std::vector<AwayEdit> values;
	std::lock_guard<std::mutex> lock (controllerMutex);
	for (int32 i = 0; initialized && i < kRackParameterCount; ++i)
		if (const Parameter* parameter = getParameterObject (static_cast<ParamID> (kFirstRackParameterId + i)))
			values.push_back (AwayEdit {static_cast<ParamID> (kFirstRackParameterId + i), parameter->getNormalized ()});
	return values;
}

void OstrelVST3BridgeProcessor::keepWhatTheRackWas ()
{
	// The state it last gave or took, kept as a restore's is, and the values
	// the rack was last heard to have, after it.
	if (!readiness.pendingArchive ())
		readiness.keepPending (readiness.lastState (), readiness.lastArchive ());
	for (const AwayEdit& value : valuesShown ())
		editsWhileAway.parameterSet (value.id, value.value);
}

void OstrelVST3BridgeProcessor::unitWentAway (const void* which)
{
	platform::StrongRef<platform::AUAudioUnit> gone;
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		if (!which || readiness.unit () != which)
			return;
		// No render from here, and nothing of ours left on the dead unit.
		renderBridge.blocks ().withdraw ();
		withdrawFromAudioUnit ();
		keepWhatTheRackWas ();
		gone = readiness.unitReference ();
		readiness.unitWentAway ();
		std::lock_guard<std::mutex> controllerLock (controllerMutex);
		// What the host sets from now on is kept for the next unit.
		readiness.values = RackReadiness::Values::placeholders;
	}
	{
		std::lock_guard<std::mutex> lock (editorMutex);
		if (attachedEditor)
			attachedEditor->showRackStopped (viewController.get ());
		viewController = nullptr;
		viewControllerDelivered = false;
		rackStopped = true;
	}
	if (std::chrono::steady_clock::now () - unitArrivedAt.load () >= kLivedLongEnough)
		comebackAttempts = 0;
	askAgain ();
	platform::NSLog (logline::kUnitWentAway);
}

void OstrelVST3BridgeProcessor::askAgain ()
{
	const int attempt = comebackAttempts.load () + 1;
	if (attempt > 1 + static_cast<int> (std::size (kComebackPauses)))
	{
		platform::NSLog (logline::kRackNotBack, attempt - 1);
		return;
	}
	comebackAttempts = attempt;
	if (attempt == 1)
	{
		requestAudioUnit ();
		return;
	}
	std::shared_ptr<ProcessorLink> processorLink = link;
	const double pause = kComebackPauses[attempt - 2];
	platform::dispatch_async (platform::dispatch_get_main_queue (), [processorLink, pause] {
		platform::NSTimer::scheduledTimerWithTimeInterval (pause, false, [processorLink] (platform::NSTimer*) {
			if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
			{
				processor->requestAudioUnit ();
				processor->release ();
			}
		});
	});
}

void OstrelVST3BridgeProcessor::noUnitCameBack ()
{
	// Only where a unit went away: a first request that brings none is asked
	// again at the next initialize.
	if (comebackAttempts.load () > 0)
		askAgain ();
}

} // namespace tavok
