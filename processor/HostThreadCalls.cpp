// The controller's answers to the host's parameter and unit calls. None of them calls
// into the host: a host does not expect its component handler to be called
// from inside getParamNormalized, setParamNormalized or the converters (the
// SDK forbids it for setParamNormalized). What the rack has to tell the host
// waits for a call that may be answered (see HostOutbox).
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/HostCallScope.h"

#include "parameters/ParameterIds.h"
#include "parameters/Text.h"

#include <cmath>
#include <optional>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

ParamValue PLUGIN_API OstrelVST3BridgeProcessor::getParamNormalized (ParamID tag)
{
	// A host that kept the program's id from an earlier session may ask for
	// it before it reads the list (the API allows it; no host seen doing so
	// yet): the list is declared first. Not on an audio thread, where a
	// release would take the link's lock.
	std::optional<HostCallScope<OstrelVST3BridgeProcessor>> alive;
	if (tag == kProgramParameterId && !renderBridge.threads ().isCurrent ())
	{
		alive.emplace (this);
		programs.declare ();
	}
	std::lock_guard<std::mutex> lock (controllerMutex);
	const ParamValue value = SingleComponentEffect::getParamNormalized (tag);
	// An answer may be a placeholder (no unit yet) or older than the rack's
	// (an extension's tree learns a restore's values later), and the host
	// may send it back in its next process call.
	placeholderEchoes.reported (tag, value, renderBridge.processCallsBegun (), readiness.values == RackReadiness::Values::hostTold);
	return value;
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::setParamNormalized (ParamID tag, ParamValue value)
{
	// The parameter's clamp lets NaN through; no parameter may hold it.
	if (!std::isfinite (value))
		return kInvalidArgument;
	if (tag == kBypassParameterId)
		renderBridge.bypass ().want (value >= 0.5);
	if (tag == kProgramParameterId)
	{
		if (renderBridge.threads ().isCurrent ())
		{
			// Ardour 7 chooses programs from its process thread (a MIDI
			// program change): no lock, no allocation here. The main queue
			// applies the last choice.
			programs.chooseOnAudioThread (value);
			return kResultOk;
		}
		return programs.choose (value);
	}
	std::lock_guard<std::mutex> lock (controllerMutex);
	// Once the rack's values are known, a value the host sets is its own and
	// what it sends is deliberate, even where it equals a placeholder it
	// read. Before, it is restoring its own records of the parameters
	// (Ardour 7 does, right after setState), which may be as stale as the
	// placeholders it read when it saved them.
	if (readiness.values != RackReadiness::Values::placeholders)
	{
		placeholderEchoes.forget (tag);
		hostChangesInFlight.set (tag);
		presence.editsSinceState.parameterSet (tag, value);
	}
	else if (isRackParameterId (tag))
	{
		// Without the rack's values, a value other than the placeholder shown
		// is the user's (a host restoring its records sends back what it read):
		// kept for the unit, and saved meanwhile.
		if (const Parameter* parameter = getParameterObject (tag); parameter && static_cast<float> (parameter->getNormalized ()) != static_cast<float> (value))
			presence.editsWhileAway.parameterSet (tag, value);
	}
	if (isRackParameterId (tag))
		programs.hostSet (static_cast<int> (tag - kFirstRackParameterId));
	return SingleComponentEffect::setParamNormalized (tag, value);
}

int32 PLUGIN_API OstrelVST3BridgeProcessor::getParameterCount ()
{
	const HostCallScope alive (this);
	programs.declare ();
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::getParameterCount ();
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getParameterInfo (int32 paramIndex, ParameterInfo& info)
{
	const HostCallScope alive (this);
	programs.declare ();
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::getParameterInfo (paramIndex, info);
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getParamStringByValue (ParamID tag, ParamValue valueNormalized, String128 string)
{
	if (!string)
		return kInvalidArgument;
	// The rack's percentages print any number as it stands, NaN included. The
	// other kinds name only values they can hold: NaN has none, and a value
	// past either end shows as that end (the program list's names would be
	// indexed outside their range).
	if (!isRackParameterId (tag))
	{
		if (std::isnan (valueNormalized))
			return kInvalidArgument;
		valueNormalized = normalizedWithinRange (valueNormalized);
	}
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::getParamStringByValue (tag, valueNormalized, string);
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getParamValueByString (ParamID tag, TChar* string, ParamValue& valueNormalized)
{
	// A missing text names no value, like one that matches nothing (the
	// program list would compare its names with a null pointer).
	if (!string)
		return kResultFalse;
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::getParamValueByString (tag, string, valueNormalized);
}

ParamValue PLUGIN_API OstrelVST3BridgeProcessor::normalizedParamToPlain (ParamID tag, ParamValue valueNormalized)
{
	// NaN is taken as 0 and a value outside 0 to 1 as the end it passed, so
	// every answer is a value the parameter can hold (the program list would
	// turn NaN or infinity into an index through an undefined conversion).
	valueNormalized = normalizedWithinRange (valueNormalized);
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::normalizedParamToPlain (tag, valueNormalized);
}

ParamValue PLUGIN_API OstrelVST3BridgeProcessor::plainParamToNormalized (ParamID tag, ParamValue plainValue)
{
	std::lock_guard<std::mutex> lock (controllerMutex);
	// A plain value past either end of the range is that end; NaN (in or out)
	// is taken as 0.
	return normalizedWithinRange (SingleComponentEffect::plainParamToNormalized (tag, plainValue));
}

int32 PLUGIN_API OstrelVST3BridgeProcessor::getUnitCount ()
{
	const HostCallScope alive (this);
	programs.declare ();
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::getUnitCount ();
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getUnitInfo (int32 unitIndex, UnitInfo& info)
{
	const HostCallScope alive (this);
	programs.declare ();
	std::lock_guard<std::mutex> lock (controllerMutex);
	// Not through the base's bounds check, which asks getUnitCount again.
	if (unitIndex < 0 || unitIndex >= EditControllerEx1::getUnitCount ())
		return kInvalidArgument;
	return EditControllerEx1::getUnitInfo (unitIndex, info);
}

int32 PLUGIN_API OstrelVST3BridgeProcessor::getProgramListCount ()
{
	const HostCallScope alive (this);
	programs.declare ();
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::getProgramListCount ();
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getProgramListInfo (int32 listIndex, ProgramListInfo& info)
{
	const HostCallScope alive (this);
	programs.declare ();
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::getProgramListInfo (listIndex, info);
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getProgramName (ProgramListID listId, int32 programIndex, String128 name)
{
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::getProgramName (listId, programIndex, name);
}

} // namespace tavok
