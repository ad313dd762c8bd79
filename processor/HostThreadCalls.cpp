// Edit-controller calls that hosts make on their UI thread, the thread on
// which the host may be told of the rack's changes. Not the parameter
// list's queries (count, info), which hosts make while still setting the
// plug-in up (Ardour, before its parameter-change lists are sized).
#include "processor/OstrelVST3BridgeProcessor.h"

#include <cmath>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

ParamValue PLUGIN_API OstrelVST3BridgeProcessor::getParamNormalized (ParamID tag)
{
	deliverToHost ();
	return SingleComponentEffect::getParamNormalized (tag);
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::setParamNormalized (ParamID tag, ParamValue value)
{
	// The parameter's clamp lets NaN through; no parameter may hold it.
	if (!std::isfinite (value))
		return kInvalidArgument;
	// What the rack told first, then the host's own value on top.
	deliverToHost ();
	return SingleComponentEffect::setParamNormalized (tag, value);
}

ParamValue PLUGIN_API OstrelVST3BridgeProcessor::normalizedParamToPlain (ParamID tag, ParamValue valueNormalized)
{
	deliverToHost ();
	return SingleComponentEffect::normalizedParamToPlain (tag, valueNormalized);
}

ParamValue PLUGIN_API OstrelVST3BridgeProcessor::plainParamToNormalized (ParamID tag, ParamValue plainValue)
{
	deliverToHost ();
	return SingleComponentEffect::plainParamToNormalized (tag, plainValue);
}

} // namespace tavok
