// The controller's answers to the host's parameter and unit calls. None of them calls
// into the host: a host does not expect its component handler to be called
// from inside getParamNormalized, setParamNormalized or the converters (the
// SDK forbids it for setParamNormalized). What the rack has to tell the host
// waits for a call that may be answered (see HostOutbox).
#include "processor/OstrelVST3BridgeProcessor.h"

#include "parameters/ParameterIds.h"

#include <cmath>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

ParamValue PLUGIN_API OstrelVST3BridgeProcessor::getParamNormalized (ParamID tag)
{
	// A host that kept the program's id from an earlier session may ask for
	// it before it reads the list.
	if (tag == kProgramParameterId)
		declareFactoryPresets ();
	std::lock_guard<std::mutex> lock (controllerMutex);
	const ParamValue value = SingleComponentEffect::getParamNormalized (tag);
	// Before the rack's values are known the answer is a placeholder, which
	// the host may send back; once it has been told of them, what it reads is the rack's.
	if (!rackValuesKnown)
		placeholderEchoes.reported (tag, value);
	else if (hostToldOfRackValues)
		placeholderEchoes.forget (tag);
	return value;
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::setParamNormalized (ParamID tag, ParamValue value)
{
	// The parameter's clamp lets NaN through; no parameter may hold it.
	if (!std::isfinite (value))
		return kInvalidArgument;
	if (tag == kProgramParameterId)
		declareFactoryPresets ();
	platform::StrongRef<platform::AUAudioUnitPreset> chosen;
	{
		std::lock_guard<std::mutex> lock (controllerMutex);
		const tresult result = SingleComponentEffect::setParamNormalized (tag, value);
		Parameter* program = tag == kProgramParameterId ? getParameterObject (tag) : nullptr;
		if (result != kResultOk || !program || !factoryPresetList)
			return result;
		const auto index = static_cast<size_t> (program->toPlain (program->getNormalized ()));
		chosen = platform::StrongRef<platform::AUAudioUnitPreset>::retain (
		    dynamic_cast<platform::AUAudioUnitPreset*> (factoryPresetList->objectAtIndex (index)));
	}
	// The unit takes the preset outside the controller's lock: its values
	// come back through it. The host hears of them after this call.
	chooseFactoryPreset (std::move (chosen));
	return kResultOk;
}

int32 PLUGIN_API OstrelVST3BridgeProcessor::getParameterCount ()
{
	declareFactoryPresets ();
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::getParameterCount ();
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getParameterInfo (int32 paramIndex, ParameterInfo& info)
{
	declareFactoryPresets ();
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::getParameterInfo (paramIndex, info);
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getParamStringByValue (ParamID tag, ParamValue valueNormalized, String128 string)
{
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::getParamStringByValue (tag, valueNormalized, string);
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getParamValueByString (ParamID tag, TChar* string, ParamValue& valueNormalized)
{
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::getParamValueByString (tag, string, valueNormalized);
}

ParamValue PLUGIN_API OstrelVST3BridgeProcessor::normalizedParamToPlain (ParamID tag, ParamValue valueNormalized)
{
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::normalizedParamToPlain (tag, valueNormalized);
}

ParamValue PLUGIN_API OstrelVST3BridgeProcessor::plainParamToNormalized (ParamID tag, ParamValue plainValue)
{
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::plainParamToNormalized (tag, plainValue);
}

int32 PLUGIN_API OstrelVST3BridgeProcessor::getUnitCount ()
{
	declareFactoryPresets ();
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::getUnitCount ();
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getUnitInfo (int32 unitIndex, UnitInfo& info)
{
	declareFactoryPresets ();
	std::lock_guard<std::mutex> lock (controllerMutex);
	// Not through the base's bounds check, which asks getUnitCount again.
	if (unitIndex < 0 || unitIndex >= EditControllerEx1::getUnitCount ())
		return kInvalidArgument;
	return EditControllerEx1::getUnitInfo (unitIndex, info);
}

int32 PLUGIN_API OstrelVST3BridgeProcessor::getProgramListCount ()
{
	declareFactoryPresets ();
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::getProgramListCount ();
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getProgramListInfo (int32 listIndex, ProgramListInfo& info)
{
	declareFactoryPresets ();
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::getProgramListInfo (listIndex, info);
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getProgramName (ProgramListID listId, int32 programIndex, String128 name)
{
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::getProgramName (listId, programIndex, name);
}

} // namespace tavok
