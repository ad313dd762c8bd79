#include "parameters/MIDIParameter.h"

#include "parameters/ParameterIds.h"
#include "parameters/Text.h"

#include <string>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

MIDIParameter::MIDIParameter (int32 channel, int32 controller)
{
	describeParameter (info, midiParameterId (channel, controller),
	                   "__MIDI " + std::to_string (midiParameterIndex (channel, controller)),
	                   ParameterInfo::kIsHidden);
	setNormalized (0.0);
}

MIDIParameter::~MIDIParameter () = default;

} // namespace tavok
