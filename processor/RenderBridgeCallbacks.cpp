// Where the rack's MIDI output goes while it renders.
#include "processor/RenderBridge.h"

#include "audiounit/MidiTranslation.h"

#include <cmath>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

platform::OSStatus RenderBridge::midiOutput (platform::AUEventSampleTime eventSampleTime, platform::NSInteger length,
                                                const platform::UInt8* bytes) const
{
	IEventList* events = currentOutputEvents;
	if (!events)
		return platform::noErr;
	Event event;
	// Hosts take only offsets within the block.
	const int32 offset = blockOffset (eventSampleTime, samplePosition, currentBlockLength);
	if (outputEvent (bytes, length, offset, event))
		events->addEvent (event);
	return platform::noErr;
}

} // namespace tavok
