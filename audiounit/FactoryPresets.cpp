// The unit's factory presets as the host's program list: declared when the
// host first reads the parameters, chosen through the program-change parameter.
#include "processor/OstrelVST3BridgeProcessor.h"

#include "audiounit/BridgeMutex.h"
#include "parameters/ParameterIds.h"
#include "parameters/ProgramList.h"

#include "OstrelPlatform/Foundation/NSLog.h"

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
		if (!initialized || factoryPresetsDeclared)
			return;
	}
	// Hosts read the parameters once, right after initialize, and the unit
	// is usually on its way then: the list waits for it (a little), as a
	// restore does. Decided with the unit's arrival held off, so that a
	// unit coming later always finds the decision made.
	std::unique_lock<std::mutex> bridgeLock (bridgeMutex);
	waitForAudioUnit (bridgeLock);
	platform::StrongRef<platform::NSArray> presets = audioUnit ? audioUnit->factoryPresets () : nullptr;
	platform::StrongRef<platform::AUAudioUnitPreset> current = audioUnit ? audioUnit->currentPreset () : nullptr;
	std::vector<std::string> names;
	for (size_t i = 0; presets && i < presets->count (); ++i)
		if (const platform::AUAudioUnitPreset* preset = presetAt (*presets, i))
			names.push_back (preset->name ());
	std::lock_guard<std::mutex> lock (controllerMutex);
	if (!initialized || factoryPresetsDeclared)
		return;
	factoryPresetsDeclared = true;
	// A list that held anything but presets would not match its programs.
	if (names.empty () || names.size () != presets->count ())
		return;
	try
	{
		registerProgramList (*this, parameters, names);
		factoryPresetList = presets;
	}
	catch (...)
	{
		platform::NSLog ("failed to declare the factory presets: out of memory");
		return;
	}
	showCurrentPreset (current.get ());
}

void OstrelVST3BridgeProcessor::showCurrentPreset (const platform::AUAudioUnitPreset* current)
{
	Parameter* parameter = getParameterObject (kProgramParameterId);
	if (!parameter || !factoryPresetList || !current)
		return;
	for (size_t i = 0; i < factoryPresetList->count (); ++i)
		if (const platform::AUAudioUnitPreset* preset = presetAt (*factoryPresetList, i); preset && preset->number () == current->number ())
		{
			parameter->setNormalized (parameter->toNormalized (static_cast<ParamValue> (i)));
			return;
		}
}

void OstrelVST3BridgeProcessor::chooseFactoryPreset (platform::StrongRef<platform::AUAudioUnitPreset> preset)
{
	std::lock_guard<std::mutex> lock (bridgeMutex);
	platform::AUAudioUnit* unit = audioUnit.get ();
	if (!unit || !preset)
		return;
	// Hosts send back the program they read after a restore: applying the
	// current preset again would discard the edits the project restored.
	if (platform::StrongRef<platform::AUAudioUnitPreset> current = unit->currentPreset (); current && current->number () == preset->number ())
		return;
	unit->setCurrentPreset (preset.get ());
	noteRackValuesChanged (unit);
}

} // namespace tavok
