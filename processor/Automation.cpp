// Parameter changes made in the rack's own view become host automation.
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/CallbackBarrier.h"

#include "parameters/ParameterIds.h"

#include "OstrelPlatform/Foundation/NSThread.h"

#include "OstrelPlatform/dispatch/dispatch.h"

#include <cmath>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The event type the rack uses for a change made in its own view.
constexpr platform::AUParameterAutomationEventType kRackEditEventType = 999;

/** One change of the rack's, on the main queue, for a processor that may be
    gone by then, reported after `restores` restores (one reported before the
    latest is older than the restored state, and dropped). */
void runAutomationStep (ProcessorLink& link, ParamID id, float value, bool edit, uint32_t restores)
{
	if (link.restores.load () != restores)
		return;
	const UnitPresence::MainQueueTask task;
	OstrelVST3BridgeProcessor* processor = link.acquire ();
	if (!processor)
		return;
	// The host was told of rack parameters only, and takes normalized values only.
	const double normalized = std::fmin (1.0, std::fmax (0.0, static_cast<double> (value)));
	if (edit)
		processor->noteRackEdit (id, normalized);
	else
		processor->noteRackValue (id, normalized);
	processor->release ();
}

} // namespace

void OstrelVST3BridgeProcessor::noteRackEdit (ParamID id, double normalized)
{
	{
		// The controller answers the rack's value at once; the host hears of
		// the edit where it may be called.
		std::lock_guard<std::mutex> lock (controllerMutex);
		if (Parameter* parameter = initialized ? getParameterObject (id) : nullptr)
			parameter->setNormalized (normalized);
	}
	presence.editsSinceState.parameterSet (id, normalized);
	hostOutbox.postEdit (id, normalized);
	// The main queue is the host's UI thread on the real platform; here it
	// is only while a host's run loop drives it. Otherwise the edit waits
	// for the host's next call that may be answered.
	if (platform::NSThread::isMainThread ())
		deliverToHost ();
}

void OstrelVST3BridgeProcessor::noteRackValue (ParamID id, double normalized)
{
	{
		std::lock_guard<std::mutex> lock (controllerMutex);
		Parameter* parameter = initialized ? getParameterObject (id) : nullptr;
		if (!parameter || parameter->getNormalized () == normalized)
			return;
		parameter->setNormalized (normalized);
		readiness.values = RackReadiness::Values::rack;
	}
	presence.editsSinceState.parameterSet (id, normalized);
	// A value the host did not make, and no gesture of the user's: it reads again.
	hostOutbox.postRackValues ();
	if (platform::NSThread::isMainThread ())
		deliverToHost ();
}

void OstrelVST3BridgeProcessor::noteRackValuesChanged (platform::AUAudioUnit* unit)
{
	platform::AUParameterTree* tree = unit ? unit->parameterTree () : nullptr;
	const platform::StrongRef<platform::AUAudioUnitPreset> preset = unit ? unit->currentPreset () : nullptr;
	{
		std::lock_guard<std::mutex> lock (controllerMutex);
		if (!initialized)
			return;
		programs.showCurrent (preset.get ());
		takeRackValues (tree, 0);
		readiness.values = RackReadiness::Values::rack;
	}
	hostOutbox.postRackValues ();
	deliverFromMainQueue ();
}

bool OstrelVST3BridgeProcessor::takeRackValues (platform::AUParameterTree* tree, uint32 keep)
{
	bool changed = false;
	for (int32 i = 0; tree && i < kRackParameterCount; ++i)
	{
		if (keep & (1u << i))
			continue;
		const auto id = static_cast<ParamID> (kFirstRackParameterId + i);
		platform::AUParameter* rackParameter = tree->parameterWithAddress (static_cast<platform::AUParameterAddress> (id));
		Parameter* parameter = getParameterObject (id);
		if (!rackParameter || !parameter || !std::isfinite (rackParameter->value ()))
			continue;
		const double rack = static_cast<double> (rackParameter->value ()) / 100.0;
		// Compared as the rack keeps it: a float.
		if (static_cast<float> (parameter->getNormalized ()) == static_cast<float> (rack))
			continue;
		parameter->setNormalized (rack);
		changed = true;
	}
	return changed;
}

void OstrelVST3BridgeProcessor::deliverFromMainQueue (std::shared_ptr<ProcessorLink> processorLink)
{
	platform::dispatch_async (platform::dispatch_get_main_queue (), [processorLink] {
		// Here the platform's own thread runs the main queue while no host
		// lends its run loop: the host then hears at its next call.
		if (!platform::NSThread::isMainThread ())
			return;
		const UnitPresence::MainQueueTask task;
		if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
		{
			processor->deliverToHost ();
			processor->release ();
		}
	});
}

void OstrelVST3BridgeProcessor::deliverToHost ()
{
	// restartComponent "must be called in the UI-Thread context"; an autosave
	// thread calling getState (Ardour 7) is none, and a host in the middle
	// of reading or choosing the program must not be called back from it.
	if (CallbackBarrier::up ())
	{
		CallbackBarrier::owe (link);
		return;
	}
	if (!platform::NSThread::isMainThread () && std::this_thread::get_id () != uiThread.load ())
		return;
	if (!hostOutbox.claim ())
		return;
	HostOutbox::Notice notice;
	while (hostOutbox.next (notice))
	{
		IPtr<IComponentHandler> handler;
		{
			std::lock_guard<std::mutex> lock (controllerMutex);
			if (!initialized)
				continue;
			handler = componentHandler;
			if (notice.kind == HostOutbox::Notice::Kind::rackValues && readiness.values == RackReadiness::Values::rack)
				readiness.values = RackReadiness::Values::hostTold;
		}
		if (!handler)
			continue;
		if (notice.kind == HostOutbox::Notice::Kind::edit)
		{
			handler->beginEdit (notice.id);
			handler->performEdit (notice.id, notice.value);
			handler->endEdit (notice.id);
		}
		else if (notice.kind == HostOutbox::Notice::Kind::latency)
			handler->restartComponent (kLatencyChanged);
		else if (notice.kind == HostOutbox::Notice::Kind::noteExpression)
			handler->restartComponent (kNoteExpressionChanged);
		else
			handler->restartComponent (kParamValuesChanged);
	}
}

void OstrelVST3BridgeProcessor::observeAutomation (platform::AUAudioUnit* unit)
{
	platform::AUParameterTree* tree = unit->parameterTree ();
	if (!tree)
		return;
	// The observer stays registered for the life of the unit, which may
	// outlive this processor; it holds the link, never the processor.
	std::shared_ptr<ProcessorLink> processorLink = link;
	automationToken = tree->tokenByAddingParameterAutomationObserver (
	    platform::makeBlock<void (platform::NSInteger, const platform::AUParameterAutomationEvent*)> (
	        [processorLink] (platform::NSInteger count, const platform::AUParameterAutomationEvent* events) {
		        for (platform::NSInteger i = 0; i < count; ++i)
		        {
			        const platform::AUParameterAutomationEvent& event = events[i];
			        // The rack's view edits, and values its tree learns later than the
			        // call that set them (a state or preset taken by an extension out
			        // of process); touches and releases carry nothing to follow.
			        const bool edit = event.eventType == kRackEditEventType;
			        if (!edit && event.eventType != platform::AUParameterAutomationEventTypeValue)
				        continue;
			        const auto id = static_cast<ParamID> (event.address & 0xFFFFFFFFu);
			        const auto value = static_cast<float> (static_cast<double> (event.value) / 100.0);
			        if (!isRackParameterId (id) || !std::isfinite (value))
				        continue;
			        platform::dispatch_async (platform::dispatch_get_main_queue (),
			                        [processorLink, id, value, edit, restores = processorLink->restores.load ()] {
				                        runAutomationStep (*processorLink, id, value, edit, restores);
			                        });
		        }
	        }));
}

} // namespace tavok
