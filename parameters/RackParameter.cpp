#include "parameters/RackParameter.h"

#include "parameters/Text.h"

#include "base/source/fstring.h"

#include <cstdio>
#include <string>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

RackParameter::RackParameter (int32 id)
{
	describeParameter (info, static_cast<ParamID> (id), "Parameter " + std::to_string (id),
	                   ParameterInfo::kCanAutomate);
	setNormalized (0.0);
}

RackParameter::~RackParameter () = default;

void RackParameter::toString (ParamValue valueNormalized, String128 string) const
{
	char text[128];
	std::snprintf (text, sizeof text, "%.2f", 100.0 * valueNormalized);
	int32 i = 0;
	for (; i < 127 && text[i]; ++i)
		string[i] = static_cast<char16> (static_cast<unsigned char> (text[i]));
	string[i] = 0;
}

bool RackParameter::fromString (const TChar* string, ParamValue& valueNormalized) const
{
	if (!string)
		return false;
	try
	{
		double value = 0.0;
		// Skips a leading part that starts no number and takes a comma as the
		// decimal point, as hosts' text fields expect.
		if (!String (string).scanFloat (value, 0, true))
			return false;
		return normalizedFromText (value / 100.0, valueNormalized);
	}
	catch (...)
	{
		return false;
	}
}

} // namespace tavok
