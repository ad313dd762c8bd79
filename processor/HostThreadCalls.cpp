// The controller's answers to the host's parameter calls. None of them calls
// into the host: a host does not expect its component handler to be called
// from inside getParamNormalized, setParamNormalized or the converters (the
// SDK forbids it for setParamNormalized). What the rack has to tell the host
// waits for a call that may be answered (see HostOutbox).
#include "processor/OstrelVST3BridgeProcessor.h"

#include <cmath>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

ParamValue PLUGIN_API OstrelVST3BridgeProcessor::getParamNormalized (ParamID tag)
{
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
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::setParamNormalized (tag, value);
}

} // namespace tavok
