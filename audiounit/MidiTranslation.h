// Translations between host events and parameter changes and MIDI 1.0 bytes.
// Pure functions: no state, no allocation.
#pragma once

#include "OstrelPlatform/AudioToolbox/CoreAudioTypes.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/vsttypes.h"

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

/** Note on or note off for a host note event; false for other event types,
    channels outside 0 to 15 and pitches outside 0 to 127. */
bool noteMessage (const Steinberg::Vst::Event& event, MIDIMessage& message);

/** The host output event for a MIDI message the rack emitted (note on, note
    off, control change, pitch bend, polyphonic pressure); false for other
    messages and for messages shorter than their status needs. */
bool outputEvent (const platform::UInt8* bytes, platform::NSInteger length, Steinberg::int32 sampleOffset,
                  Steinberg::Vst::Event& event);

/** An event time in the rack's time line as an offset into the current
    block, clamped into it: before the block gives 0, at or after its end the
    last sample (0 for an empty block). */
Steinberg::int32 blockOffset (platform::AUEventSampleTime eventSampleTime, double blockStart, Steinberg::int32 blockLength);

/** The rack's value (0 to 100) for a normalized rack-parameter value; false when not finite. */
bool rackParameterValue (double normalized, platform::AUValue& value);

} // namespace tavok
