// Where the rack's MIDI output goes while it renders.
#include "processor/RenderBridge.h"

#include "audiounit/MidiTranslation.h"

#include "public.sdk/source/vst/vsteventshelper.h"

#include <cmath>
#include <cstring>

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
	{
		events->addEvent (event);
		return platform::noErr;
	}
	if (bytes && length > 0 && bytes[0] == 0xF0)
	{
		// The host reads the bytes until the block ends: they are kept in
		// the wiring's room for the block, as far as it goes.
		const RenderBlocks* blocks = currentBlocks;
		const auto size = static_cast<size_t> (length);
		if (!blocks || size > blocks->sysExOut.size () - blocks->sysExOutUsed)
		{
			droppedSysEx.fetch_add (1, std::memory_order_relaxed);
			return platform::noErr;
		}
		uint8_t* kept = blocks->sysExOut.data () + blocks->sysExOutUsed;
		std::memcpy (kept, bytes, size);
		blocks->sysExOutUsed += size;
		Helpers::init (event, Event::kDataEvent, 0, offset);
		event.data.size = static_cast<uint32> (size);
		event.data.type = DataEvent::kMidiSysEx;
		event.data.bytes = kept;
		events->addEvent (event);
		return platform::noErr;
	}
	// System real-time and common messages, running status, broken ones:
	// VST 3 has no event for them.
	droppedWithoutEvent.fetch_add (1, std::memory_order_relaxed);
	return platform::noErr;
}

} // namespace tavok
