#include "parameters/MIDIParameter.h"

#include "parameters/ParameterIds.h"
#include "parameters/Text.h"

#include <string>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

MIDIParameter::MIDIParameter (int32 channel, int32 controller)
{
	info.id = midiParameterId (channel, controller);
	copyToUTF16 ("__MIDI " + std::to_string (midiParameterIndex (channel, controller)), info.title, 128);
	copyToUTF16 ("%", info.units, 128);
	info.stepCount = 0;
	info.defaultNormalizedValue = 0.5;
	info.unitId = kRootUnitId;
	info.flags = ParameterInfo::kIsHidden;
	setNormalized (0.0);
}

MIDIParameter::~MIDIParameter () = default;

} // namespace tavok
