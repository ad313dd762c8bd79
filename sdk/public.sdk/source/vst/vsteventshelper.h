// Stand-in for the VST 3 SDK's event helpers (see sdk/README.md).
#pragma once

#include "pluginterfaces/vst/ivstevents.h"

#include <cstring>

namespace Steinberg {
namespace Vst {
namespace Helpers {

/** Clears every field of `event`, then sets the common header fields. */
inline Event& init (Event& event, uint16 type, int32 busIndex = 0, int32 sampleOffset = 0,
                    TQuarterNotes ppqPosition = 0, uint16 flags = 0)
{
	std::memset (&event, 0, sizeof (Event));
	event.type = type;
	event.busIndex = busIndex;
	event.sampleOffset = sampleOffset;
	event.ppqPosition = ppqPosition;
	event.flags = flags;
	return event;
}

inline Event& initNoteOnEvent (Event& event, int16 channel, int16 pitch, float velocity,
                               int32 length = -1, int32 noteId = -1, int32 busIndex = 0,
                               int32 sampleOffset = 0, TQuarterNotes ppqPosition = 0,
                               uint16 flags = Event::kIsLive)
{
	init (event, Event::kNoteOnEvent, busIndex, sampleOffset, ppqPosition, flags);
	event.noteOn.channel = channel;
	event.noteOn.pitch = pitch;
	event.noteOn.velocity = velocity;
	event.noteOn.length = length;
	event.noteOn.noteId = noteId;
	return event;
}

inline Event& initNoteOffEvent (Event& event, int16 channel, int16 pitch, float velocity = 0.f,
                                int32 noteId = -1, int32 busIndex = 0, int32 sampleOffset = 0,
                                TQuarterNotes ppqPosition = 0, uint16 flags = Event::kIsLive)
{
	init (event, Event::kNoteOffEvent, busIndex, sampleOffset, ppqPosition, flags);
	event.noteOff.channel = channel;
	event.noteOff.pitch = pitch;
	event.noteOff.velocity = velocity;
	event.noteOff.noteId = noteId;
	return event;
}

} // namespace Helpers
} // namespace Vst
} // namespace Steinberg
