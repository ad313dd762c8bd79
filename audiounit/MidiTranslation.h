// Translations between host events and parameter changes and MIDI 1.0 bytes.
// Pure functions: no state, no allocation. Those the render bridge runs for
// every note and point are defined here, to be inlined there.
#pragma once

#include "OstrelPlatform/AudioToolbox/CoreAudioTypes.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tavok {

struct MIDIMessage
{
	uint8_t bytes[3] = {0, 0, 0};
	uint8_t length = 0;
};

/** The MIDI message a point of a MIDI-controller parameter (ids 1000 to 3079)
    stands for: control change, channel pressure or pitch bend. False for
    other ids and non-finite values; values are clamped to 0 to 1. */
bool controllerMessage (Steinberg::Vst::ParamID id, double value, MIDIMessage& message);

/** The velocity byte (0 to 127) for a host velocity: clamped to 0 to 1, NaN as 0. */
inline int velocityByte (float velocity)
{
	if (!std::isfinite (velocity))
		return 0;
	const float clamped = velocity < 0.f ? 0.f : velocity > 1.f ? 1.f : velocity;
	return static_cast<int> (clamped * 127.f);
}

/** Note on, note off or polyphonic key pressure for a host note or poly
    pressure event; false for other event types, channels outside 0 to 15
    and pitches outside 0 to 127. */
inline bool noteMessage (const Steinberg::Vst::Event& event, MIDIMessage& message)
{
	Steinberg::int16 channel = 0;
	Steinberg::int16 pitch = 0;
	float velocity = 0.f;
	uint8_t status = 0;
	if (event.type == Steinberg::Vst::Event::kNoteOnEvent)
	{
		channel = event.noteOn.channel;
		pitch = event.noteOn.pitch;
		velocity = event.noteOn.velocity;
		status = 0x90;
	}
	else if (event.type == Steinberg::Vst::Event::kNoteOffEvent)
	{
		channel = event.noteOff.channel;
		pitch = event.noteOff.pitch;
		velocity = event.noteOff.velocity;
		status = 0x80;
	}
	else if (event.type == Steinberg::Vst::Event::kPolyPressureEvent)
	{
		channel = event.polyPressure.channel;
		pitch = event.polyPressure.pitch;
		velocity = event.polyPressure.pressure;
		status = 0xA0;
	}
	else
		return false;
	if (channel < 0 || channel > 15 || pitch < 0 || pitch > 127)
		return false;
	message = {{static_cast<uint8_t> (status + channel), static_cast<uint8_t> (pitch), static_cast<uint8_t> (velocityByte (velocity))}, 3};
	return true;
}

/** A host SysEx event's bytes as one framed message (F0 ... F7): the host's
    own bytes where they are framed (`framed` points at them), else copied
    into `room` (of `roomSize` bytes) with the framing added. False for an
    empty message and one that does not fit. */
bool sysExMessage (const Steinberg::Vst::DataEvent& data, uint8_t* room, size_t roomSize, const uint8_t*& framed,
                   size_t& length);

/** The host output event for a MIDI message the rack emitted (note on, note
    off, control change, pitch bend, polyphonic and channel pressure, program
    change); false for other messages (SysEx is the caller's, see
    RenderBridge) and for messages shorter than their status needs. */
bool outputEvent (const platform::UInt8* bytes, platform::NSInteger length, Steinberg::int32 sampleOffset,
                  Steinberg::Vst::Event& event);

/** An event time in the rack's time line as an offset into the current
    block, clamped into it: before the block gives 0, at or after its end the
    last sample (0 for an empty block). */
Steinberg::int32 blockOffset (platform::AUEventSampleTime eventSampleTime, double blockStart, Steinberg::int32 blockLength);

/** The rack's value (0 to 100) for a normalized rack-parameter value; false when not finite. */
inline bool rackParameterValue (double normalized, platform::AUValue& value)
{
	if (!std::isfinite (normalized))
		return false;
	value = static_cast<platform::AUValue> ((normalized < 0.0 ? 0.0 : normalized > 1.0 ? 1.0 : normalized) * 100.0);
	return true;
}

} // namespace tavok
