// Note events as a host sends them.
#pragma once

#include "pluginterfaces/vst/ivstevents.h"

#include <cstring>

namespace host {

// Cleared whole here: the SDK's own Helpers::init sets the header fields only.

/** `event`, cleared, as a note-on; live, as played. */
inline Steinberg::Vst::Event& noteOnEvent (Steinberg::Vst::Event& event, Steinberg::int16 channel, Steinberg::int16 pitch,
                                           float velocity, Steinberg::int32 length = -1, Steinberg::int32 noteId = -1,
                                           Steinberg::int32 busIndex = 0, Steinberg::int32 sampleOffset = 0)
{
	std::memset (&event, 0, sizeof event);
	event.type = Steinberg::Vst::Event::kNoteOnEvent;
	event.busIndex = busIndex;
	event.sampleOffset = sampleOffset;
	event.flags = Steinberg::Vst::Event::kIsLive;
	event.noteOn.channel = channel;
	event.noteOn.pitch = pitch;
	event.noteOn.velocity = velocity;
	event.noteOn.length = length;
	event.noteOn.noteId = noteId;
	return event;
}

/** `event`, cleared, as a note-off; live, as played. */
inline Steinberg::Vst::Event& noteOffEvent (Steinberg::Vst::Event& event, Steinberg::int16 channel, Steinberg::int16 pitch,
                                            float velocity = 0.f, Steinberg::int32 noteId = -1,
                                            Steinberg::int32 busIndex = 0, Steinberg::int32 sampleOffset = 0)
{
	std::memset (&event, 0, sizeof event);
	event.type = Steinberg::Vst::Event::kNoteOffEvent;
	event.busIndex = busIndex;
	event.sampleOffset = sampleOffset;
	event.flags = Steinberg::Vst::Event::kIsLive;
	event.noteOff.channel = channel;
	event.noteOff.pitch = pitch;
	event.noteOff.velocity = velocity;
	event.noteOff.noteId = noteId;
	return event;
}

} // namespace host
