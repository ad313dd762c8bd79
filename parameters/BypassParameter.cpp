/*
 * Starts from the shared description, then overwrites the percent unit, continuous range and 0.5
 * default to leave an off/on switch, initially off.
 */
#include "parameters/BypassParameter.h"

#include "parameters/ParameterIds.h"
#include "parameters/Text.h"

namespace tavok {

using namespace Steinberg::Vst;

BypassParameter::BypassParameter ()
{
	describeParameter (info, kBypassParameterId, "Bypass", ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass);
	info.units[0] = 0;
	info.stepCount = 1;
	info.defaultNormalizedValue = 0.0;
	setNormalized (0.0);
}

} // namespace tavok
