#include "processor/Programs.h"
#include "processor/LogLines.h"

#include "audiounit/BridgeMutex.h"
#include "audiounit/ClassPresets.h"
#include "parameters/ParameterIds.h"
#include "parameters/ProgramList.h"
#include "processor/CallbackBarrier.h"
#include "processor/HostCallScope.h"
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/ProcessorLink.h"

#include "OstrelPlatform/Foundation/NSLog.h"
#include "OstrelPlatform/Foundation/NSThread.h"
#include "OstrelPlatform/Foundation/NSTimer.h"

#include <cmath>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

const platform::AUAudioUnitPreset* presetAt (const platform::NSArray& presets, size_t index)
{
	return dynamic_cast<const platform::AUAudioUnitPreset*> (presets.objectAtIndex (index));
}

// A program change meets the host's parameter changes in flight: the unit
// takes the preset at once, on the host's thread, while changes the host
// queued before it reach the rack in the next process call, after it. So the
// rack may end on the host's value where the controller shows the preset's.
// Once that call has ended, the controller takes what the rack holds, except
// for parameters the host has set on the controller since (their changes
// are still on their way to the rack, and will make it agree).

// How often the main thread looks whether the call has ended, and for how
// long: a host that stops processing has nothing in flight.
constexpr double kLookEvery = 0.005;
constexpr int kLooks = 200;

} // namespace

Programs::~Programs ()
{
	if (audioThreadSource)
		platform::dispatch_source_cancel (audioThreadSource.get ());
}

void Programs::listen ()
{
	if (!audioThreadSource)
		audioThreadSource = processor.makeMainQueueSource ([] (OstrelVST3BridgeProcessor& owner) { owner.programs.applyChosenOnAudioThread (); });
}

void Programs::chooseOnAudioThread (double normalized)
{
	chosenOnAudioThread.store (std::fmin (1.0, std::fmax (0.0, normalized)));
	if (platform::dispatch_source_t source = audioThreadSource.get ())
		platform::dispatch_source_merge_data (source, 1);
}

void Programs::declare ()
{
	{
		std::lock_guard<std::mutex> lock (processor.controllerMutex);
		if (!processor.initialized || processor.readiness.programs != RackReadiness::Programs::undecided)
			return;
	}
	// Hosts read the parameters once, right after initialize (Ardour 7 builds
	// its controls from that one reading), and the unit
	// is usually on its way then. Another instance of the class may have
	// listed the presets already; otherwise the list waits for the unit (a
	// little), as a restore does. Decided under bridgeMutex, so that a unit
	// coming later always finds the decision made.
	std::unique_lock<std::mutex> bridgeLock (bridgeMutex);
	platform::StrongRef<platform::NSArray> presets = classFactoryPresets (processor.isFX, processor.is16ch);
	if (!presets)
	{
		// Hosts read and choose the program, and scan, in the middle of
		// something: nothing the wait runs calls them back.
		const CallbackBarrier barrier;
		processor.presence.waitForUnit (bridgeLock);
		if (platform::AUAudioUnit* unit = processor.presence.unit ())
			presets = unit->factoryPresets ();
		rememberClassFactoryPresets (processor.isFX, processor.is16ch, presets.get ());
	}
	platform::AUAudioUnit* unit = processor.presence.unit ();
	platform::StrongRef<platform::AUAudioUnitPreset> current = unit ? unit->currentPreset () : nullptr;
	std::vector<std::string> names;
	for (size_t i = 0; presets && i < presets->count (); ++i)
		if (const platform::AUAudioUnitPreset* preset = presetAt (*presets, i))
			names.push_back (preset->name ());
	std::lock_guard<std::mutex> lock (processor.controllerMutex);
	if (!processor.initialized || processor.readiness.programs != RackReadiness::Programs::undecided)
		return;
	processor.readiness.programs = RackReadiness::Programs::none;
	// A list that held anything but presets would not match its programs.
	if (names.empty () || names.size () != presets->count ())
		return;
	try
	{
		registerProgramList (processor, processor.parameters, names);
		processor.readiness.presetList = presets;
		processor.readiness.programs = RackReadiness::Programs::listed;
	}
	catch (...)
	{
		platform::NSLog (logline::kPresetsOutOfMemory);
		return;
	}
	showCurrent (current.get ());
}

void Programs::showCurrent (const platform::AUAudioUnitPreset* current)
{
	shownPresetNumber = current ? current->number () : -1;
	Parameter* parameter = processor.getParameterObject (kProgramParameterId);
	const platform::NSArray* presets = processor.readiness.presetList.get ();
	if (!parameter || !presets)
		return;
	// A state that names no preset shows the first program, as a fresh
	// instance does; sending that back changes nothing (choose).
	size_t shown = 0;
	for (size_t i = 0; current && i < presets->count (); ++i)
		if (const platform::AUAudioUnitPreset* preset = presetAt (*presets, i); preset && preset->number () == current->number ())
			shown = i;
	parameter->setNormalized (parameter->toNormalized (static_cast<ParamValue> (shown)));
}

tresult Programs::choose (double normalized)
{
	const HostCallScope alive (&processor);
	declare ();
	platform::NSInteger number = -1;
	{
		std::lock_guard<std::mutex> lock (processor.controllerMutex);
		Parameter* program = processor.getParameterObject (kProgramParameterId);
		if (!program || !processor.readiness.presetList)
			return kResultFalse;
		const ParamValue shown = program->getNormalized ();
		program->setNormalized (normalized);
		// Hosts send back the program they read (Ardour 7 after a restore, and
		// after choosing): applying it again would discard the edits made since.
		if (program->getNormalized () == shown)
			return kResultOk;
		const auto index = static_cast<size_t> (program->toPlain (program->getNormalized ()));
		if (const platform::AUAudioUnitPreset* preset = index < processor.readiness.presetList->count () ? presetAt (*processor.readiness.presetList, index) : nullptr)
			number = preset->number ();
		if (number >= 0)
			supersedeHostChangesInFlight ();
	}
	if (number < 0)
		return kResultOk;
	// The unit takes the preset outside the controller's lock: its values
	// come back through it. The host hears of them after this call.
	bool processing = false;
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		apply (processor.presence.unit (), number);
		processing = processor.presence.processing && processor.presence.unit ();
	}
	if (processing)
		settleAfterNextProcessCall ();
	return kResultOk;
}

void Programs::supersedeHostChangesInFlight ()
{
	// The user's order: a value the host set before the program is replaced
	// by it, though its change reaches the rack only in the next process
	// call, after the program. That change is dropped there, and a save
	// before it no longer hands the value to the rack.
	const uint32 inFlight = processor.hostChangesInFlight.take ();
	const uint32 processCalls = processor.renderBridge.processCallsBegun ();
	for (int32 i = 0; i < kRackParameterCount; ++i)
		if (const Parameter* parameter = (inFlight & (1u << i)) ? processor.getParameterObject (static_cast<ParamID> (kFirstRackParameterId + i)) : nullptr)
			processor.placeholderEchoes.replaced (parameter->getInfo ().id, parameter->getNormalized (), processCalls);
}

void Programs::apply (platform::AUAudioUnit* unit, platform::NSInteger number)
{
	if (!unit)
	{
		// Taken by the unit when it comes, in its place among the values set.
		processor.presence.editsWhileAway.programChosen (number);
		return;
	}
	platform::StrongRef<platform::NSArray> presets = unit->factoryPresets ();
	for (size_t i = 0; presets && i < presets->count (); ++i)
		if (const platform::AUAudioUnitPreset* preset = presetAt (*presets, i); preset && preset->number () == number)
		{
			if (platform::StrongRef<platform::AUAudioUnitPreset> current = unit->currentPreset (); current && current->number () == number)
				return;
			unit->setCurrentPreset (const_cast<platform::AUAudioUnitPreset*> (preset));
			processor.presence.editsSinceState.programChosen (number);
			processor.rackValues.changed (unit);
			return;
		}
}

void Programs::applyChosenOnAudioThread ()
{
	// The last choice wins, as it would have on the host's own thread.
	const double normalized = chosenOnAudioThread.exchange (std::nan (""));
	if (!std::isnan (normalized))
		choose (normalized);
}

void Programs::settleAfterNextProcessCall ()
{
	{
		std::lock_guard<std::mutex> lock (processor.controllerMutex);
		hostSetSinceProgram = 0;
	}
	const uint32 firstAfter = processor.renderBridge.processCallsBegun () + 1;
	std::shared_ptr<ProcessorLink> processorLink = processor.link;
	int looks = 0;
	platform::NSTimer::scheduledTimerWithTimeInterval (kLookEvery, true, [processorLink, firstAfter, looks] (platform::NSTimer* timer) mutable {
		OstrelVST3BridgeProcessor* owner = processorLink->acquire ();
		if (!owner)
		{
			timer->invalidate ();
			return;
		}
		// Counts wrap: compared as a distance.
		const bool ended = static_cast<int32> (owner->renderBridge.processCallsFinished () - firstAfter) >= 0;
		if (ended || ++looks >= kLooks)
		{
			timer->invalidate ();
			// A timer may fire with the platform's views' lock held, which
			// the bridge's locks never come after: settled as a main-queue task.
			platform::dispatch_async (platform::dispatch_get_main_queue (), [processorLink] {
				if (OstrelVST3BridgeProcessor* settling = processorLink->acquire ())
				{
					settling->programs.settleWithRack ();
					settling->release ();
				}
			});
		}
		owner->release ();
	});
}

void Programs::settleWithRack ()
{
	bool changed = false;
	{
		std::lock_guard<std::mutex> bridgeLock (bridgeMutex);
		platform::AUAudioUnit* unit = processor.presence.unit ();
		std::lock_guard<std::mutex> lock (processor.controllerMutex);
		changed = processor.initialized && unit && processor.rackValues.take (unit->parameterTree (), hostSetSinceProgram);
		if (changed)
			processor.readiness.values = RackReadiness::Values::rack;
	}
	if (!changed)
		return;
	processor.hostOutbox.postRackValues ();
	if (platform::NSThread::isMainThread ())
		processor.deliverToHost ();
}

} // namespace tavok
