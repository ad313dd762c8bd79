#include "processor/RackValues.h"

#include "audiounit/MidiTranslation.h"
#include "parameters/ParameterIds.h"
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/ProcessorLink.h"

#include "OstrelPlatform/Foundation/NSThread.h"
#include "OstrelPlatform/dispatch/dispatch.h"

#include <array>
#include <cmath>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The event type the rack uses for a change made in its own view.
constexpr platform::AUParameterAutomationEventType kRackEditEventType = 999;

} // namespace

void RackValues::runStep (ProcessorLink& link, ParamID id, float value, bool edit, uint32_t restores)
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
		processor->rackValues.edited (id, normalized);
	else
		processor->rackValues.learnt (id, normalized);
	processor->release ();
}

void RackValues::withdraw (platform::AUAudioUnit* unit)
{
	// Blocks made here run this module's code: none may stay with a unit
	// that lives on after the module is unloaded.
	if (platform::AUParameterTree* tree = unit->parameterTree (); tree && automationToken)
		tree->removeParameterObserver (automationToken);
	automationToken = nullptr;
}

void RackValues::edited (ParamID id, double normalized)
{
	{
		// The controller answers the rack's value at once; the host hears of
		// the edit where it may be called.
		std::lock_guard<std::mutex> lock (processor.controllerMutex);
		if (Parameter* parameter = processor.initialized ? processor.getParameterObject (id) : nullptr)
			parameter->setNormalized (normalized);
	}
	processor.presence.editsSinceState.parameterSet (id, normalized);
	processor.hostOutbox.postEdit (id, normalized);
	// The main queue is the host's UI thread on the real platform; here it
	// is only while a host's run loop drives it. Otherwise the edit waits
	// for the host's next call that may be answered.
	if (platform::NSThread::isMainThread ())
		processor.deliverToHost ();
}

void RackValues::learnt (ParamID id, double normalized)
{
	{
		std::lock_guard<std::mutex> lock (processor.controllerMutex);
		Parameter* parameter = processor.initialized ? processor.getParameterObject (id) : nullptr;
		if (!parameter || parameter->getNormalized () == normalized)
			return;
		parameter->setNormalized (normalized);
		processor.readiness.values = RackReadiness::Values::rack;
	}
	processor.presence.editsSinceState.parameterSet (id, normalized);
	// A value the host did not make, and no gesture of the user's: it reads again.
	processor.hostOutbox.postRackValues ();
	if (platform::NSThread::isMainThread ())
		processor.deliverToHost ();
}

void RackValues::changed (platform::AUAudioUnit* unit)
{
	platform::AUParameterTree* tree = unit ? unit->parameterTree () : nullptr;
	const platform::StrongRef<platform::AUAudioUnitPreset> preset = unit ? unit->currentPreset () : nullptr;
	{
		std::lock_guard<std::mutex> lock (processor.controllerMutex);
		if (!processor.initialized)
			return;
		processor.programs.showCurrent (preset.get ());
		take (tree, 0);
		processor.readiness.values = RackReadiness::Values::rack;
	}
	processor.hostOutbox.postRackValues ();
	processor.deliverFromMainQueue ();
}

bool RackValues::take (platform::AUParameterTree* tree, uint32 keep)
{
	bool changed = false;
	for (int32 i = 0; tree && i < kRackParameterCount; ++i)
	{
		if (keep & (1u << i))
			continue;
		const auto id = static_cast<ParamID> (kFirstRackParameterId + i);
		platform::AUParameter* rackParameter = tree->parameterWithAddress (static_cast<platform::AUParameterAddress> (id));
		Parameter* parameter = processor.getParameterObject (id);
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

void RackValues::observe (platform::AUAudioUnit* unit)
{
	platform::AUParameterTree* tree = unit->parameterTree ();
	if (!tree)
		return;
	// The observer stays registered for the life of the unit, which may
	// outlive this processor; it holds the link, never the processor.
	std::shared_ptr<ProcessorLink> processorLink = processor.link;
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
				                        runStep (*processorLink, id, value, edit, restores);
			                        });
		        }
	        }));
}

void RackValues::handChangesInFlight (platform::AUAudioUnit* unit)
{
	const uint32 inFlight = processor.hostChangesInFlight.take ();
	platform::AUParameterTree* tree = inFlight ? unit->parameterTree () : nullptr;
	if (!tree)
		return;
	std::array<double, kRackParameterCount> values;
	values.fill (std::nan (""));
	{
		std::lock_guard<std::mutex> lock (processor.controllerMutex);
		for (int32 i = 0; i < kRackParameterCount; ++i)
			if (const Parameter* parameter = (inFlight & (1u << i)) ? processor.getParameterObject (static_cast<ParamID> (kFirstRackParameterId + i)) : nullptr)
				values[static_cast<size_t> (i)] = parameter->getNormalized ();
	}
	// The change on its way says the same: the rack takes it now, and again when it comes.
	for (int32 i = 0; i < kRackParameterCount; ++i)
	{
		platform::AUValue value = 0;
		if (!rackParameterValue (values[static_cast<size_t> (i)], value))
			continue;
		if (platform::AUParameter* parameter = tree->parameterWithAddress (static_cast<platform::AUParameterAddress> (kFirstRackParameterId + i)))
			parameter->setValue (value, nullptr);
	}
}

bool RackValues::giveEditsWhileAway (platform::AUAudioUnit* unit)
{
	const std::vector<AwayEdit> edits = processor.presence.takeWhileAway ();
	platform::AUParameterTree* tree = unit->parameterTree ();
	for (const AwayEdit& edit : edits)
	{
		if (edit.id == kProgramParameterId)
		{
			processor.programs.apply (unit, static_cast<platform::NSInteger> (edit.value));
			continue;
		}
		platform::AUValue value = 0;
		if (platform::AUParameter* parameter = tree && rackParameterValue (edit.value, value) ? tree->parameterWithAddress (edit.id) : nullptr)
		{
			parameter->setValue (value, nullptr);
			processor.presence.editsSinceState.parameterSet (edit.id, edit.value);
		}
	}
	return !edits.empty ();
}

std::vector<AwayEdit> RackValues::shown ()
{
	std::vector<AwayEdit> values;
	std::lock_guard<std::mutex> lock (processor.controllerMutex);
	// The program first: the values shown came after it.
	if (processor.initialized && processor.programs.shownNumber () >= 0)
		values.push_back (AwayEdit {kProgramParameterId, static_cast<double> (processor.programs.shownNumber ())});
	for (int32 i = 0; processor.initialized && i < kRackParameterCount; ++i)
		if (const Parameter* parameter = processor.getParameterObject (static_cast<ParamID> (kFirstRackParameterId + i)))
			values.push_back (AwayEdit {static_cast<ParamID> (kFirstRackParameterId + i), parameter->getNormalized ()});
	return values;
}

} // namespace tavok
