/*
 * Sets up a hidden parameter for one channel and controller and reads its value from text. The
 * text is the normalized value itself, not a percentage: "0.5" gives 0.5 and "2" is clamped to 1.
 */
#include "parameters/MIDIParameter.h"

#include "parameters/ParameterIds.h"
#include "parameters/Text.h"

#include "pluginterfaces/base/ustring.h"

#include <string>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

MIDIParameter::MIDIParameter (int32 channel, int32 controller)
{
	// Channel 1, controller 7 has index 1 * 130 + 7 = 137, hence id 1137 and title "__MIDI 137".
	describeParameter (info, midiParameterId (channel, controller),
	                   "__MIDI " + std::to_string (midiParameterIndex (channel, controller)),
	                   ParameterInfo::kIsHidden);
	// Starts at 0, although the described default is 0.5.
	setNormalized (0.0);
}

MIDIParameter::~MIDIParameter () = default;

bool MIDIParameter::fromString (const TChar* string, ParamValue& valueNormalized) const
{
	if (!string)
		return false;
	double value = 0.0;
	// The scan reads "nan", "inf" and any magnitude as it stands.
	UString wrapper (const_cast<TChar*> (string), tstrlen (string));
	return wrapper.scanFloat (value) && normalizedFromText (value, valueNormalized);
}

} // namespace tavok
