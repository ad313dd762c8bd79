// The unit's factory presets as the host's program list: declared when the
// host first reads the parameters, chosen through the program-change parameter.
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/LogLines.h"
#include "processor/CallbackBarrier.h"
#include "processor/HostCallScope.h"

#include "audiounit/BridgeMutex.h"
#include "audiounit/ClassPresets.h"
#include "parameters/ParameterIds.h"
#include "parameters/ProgramList.h"

#include "OstrelPlatform/Foundation/NSLog.h"

#include <cmath>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

const platform::AUAudioUnitPreset* presetAt (const platform::NSArray& presets, size_t index)
{
	return dynamic_cast<const platform::AUAudioUnitPreset*> (presets.objectAtIndex (index));
}

} // namespace

void OstrelVST3BridgeProcessor::declareFactoryPresets ()
{
	{
		std::lock_guard<std::mutex> lock (controllerMutex);
		if (!initialized || readiness.programs != RackReadiness::Programs::undecided)
			return;
	}
	// Hosts read the parameters once, right after initialize (Ardour 7 builds
	// its controls from that one reading), and the unit
	// is usually on its way then. Another instance of the class may have
	// listed the presets already; otherwise the list waits for the unit (a
	// little), as a restore does. Decided under bridgeMutex, so that a unit
	// coming later always finds the decision made.
	std::unique_lock<std::mutex> bridgeLock (bridgeMutex);
	platform::StrongRef<platform::NSArray> presets = classFactoryPresets (isFX, is16ch);
	if (!presets)
	{
		// Hosts read and choose the program, and scan, in the middle of
		// something: nothing the wait runs calls them back.
		const CallbackBarrier barrier;
		presence.waitForUnit (bridgeLock);
		if (platform::AUAudioUnit* unit = presence.unit ())
			presets = unit->factoryPresets ();
		rememberClassFactoryPresets (isFX, is16ch, presets.get ());
	}
	platform::AUAudioUnit* unit = presence.unit ();
	platform::StrongRef<platform::AUAudioUnitPreset> current = unit ? unit->currentPreset () : nullptr;
	std::vector<std::string> names;
	for (size_t i = 0; presets && i < presets->count (); ++i)
		if (const platform::AUAudioUnitPreset* preset = presetAt (*presets, i))
			names.push_back (preset->name ());
	std::lock_guard<std::mutex> lock (controllerMutex);
	if (!initialized || readiness.programs != RackReadiness::Programs::undecided)
		return;
	readiness.programs = RackReadiness::Programs::none;
	// A list that held anything but presets would not match its programs.
	if (names.empty () || names.size () != presets->count ())
		return;
	try
	{
		registerProgramList (*this, parameters, names);
		readiness.presetList = presets;
		readiness.programs = RackReadiness::Programs::listed;
	}
	catch (...)
	{
		platform::NSLog (logline::kPresetsOutOfMemory);
		return;
	}
	showCurrentPreset (current.get ());
}

void OstrelVST3BridgeProcessor::showCurrentPreset (const platform::AUAudioUnitPreset* current)
{
	shownPresetNumber = current ? current->number () : -1;
	Parameter* parameter = getParameterObject (kProgramParameterId);
	const platform::NSArray* presets = readiness.presetList.get ();
	if (!parameter || !presets)
		return;
	// A state that names no preset shows the first program, as a fresh
	// instance does; sending that back changes nothing (chooseProgram).
	size_t shown = 0;
	for (size_t i = 0; current && i < presets->count (); ++i)
		if (const platform::AUAudioUnitPreset* preset = presetAt (*presets, i); preset && preset->number () == current->number ())
			shown = i;
	parameter->setNormalized (parameter->toNormalized (static_cast<ParamValue> (shown)));
}

tresult OstrelVST3BridgeProcessor::chooseProgram (double normalized)
{
	const HostCallScope alive (this);
	declareFactoryPresets ();
	platform::NSInteger number = -1;
	{
		std::lock_guard<std::mutex> lock (controllerMutex);
		Parameter* program = getParameterObject (kProgramParameterId);
		if (!program || !readiness.presetList)
			return kResultFalse;
		const ParamValue shown = program->getNormalized ();
		program->setNormalized (normalized);
		// Hosts send back the program they read (Ardour 7 after a restore, and
		// after choosing): applying it again would discard the edits made since.
		if (program->getNormalized () == shown)
			return kResultOk;
		const auto index = static_cast<size_t> (program->toPlain (program->getNormalized ()));
		if (const platform::AUAudioUnitPreset* preset = index < readiness.presetList->count () ? presetAt (*readiness.presetList, index) : nullptr)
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
		applyFactoryPreset (presence.unit (), number);
		processing = presence.processing && presence.unit ();
	}
	if (processing)
		settleAfterNextProcessCall ();
	return kResultOk;
}

void OstrelVST3BridgeProcessor::supersedeHostChangesInFlight ()
{
	// The user's order: a value the host set before the program is replaced
	// by it, though its change reaches the rack only in the next process
	// call, after the program. That change is dropped there, and a save
	// before it no longer hands the value to the rack.
	const uint32 inFlight = hostChangesInFlight.take ();
	const uint32 processCalls = renderBridge.processCallsBegun ();
	for (int32 i = 0; i < kRackParameterCount; ++i)
		if (const Parameter* parameter = (inFlight & (1u << i)) ? getParameterObject (static_cast<ParamID> (kFirstRackParameterId + i)) : nullptr)
			placeholderEchoes.replaced (parameter->getInfo ().id, parameter->getNormalized (), processCalls);
}

void OstrelVST3BridgeProcessor::applyFactoryPreset (platform::AUAudioUnit* unit, platform::NSInteger number)
{
	if (!unit)
	{
		// Taken by the unit when it comes, in its place among the values set.
		presence.editsWhileAway.programChosen (number);
		return;
	}
	platform::StrongRef<platform::NSArray> presets = unit->factoryPresets ();
	for (size_t i = 0; presets && i < presets->count (); ++i)
		if (const platform::AUAudioUnitPreset* preset = presetAt (*presets, i); preset && preset->number () == number)
		{
			if (platform::StrongRef<platform::AUAudioUnitPreset> current = unit->currentPreset (); current && current->number () == number)
				return;
			unit->setCurrentPreset (const_cast<platform::AUAudioUnitPreset*> (preset));
			presence.editsSinceState.programChosen (number);
			noteRackValuesChanged (unit);
			return;
		}
}

void OstrelVST3BridgeProcessor::applyProgramChosenOnAudioThread ()
{
	// The last choice wins, as it would have on the host's own thread.
	const double normalized = programChosenOnAudioThread.exchange (std::nan (""));
	if (!std::isnan (normalized))
		chooseProgram (normalized);
}

} // namespace tavok
