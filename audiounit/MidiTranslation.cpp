/*
 * Converts between the host's parameter points, SysEx and event times and the MIDI bytes and block
 * offsets used with the rack. The three functions that return bool check their input first, and
 * their output arguments are meant to be used only on true. controllerMessage scales through
 * clampUnit and roundScaled, outputEvent asks neededLength for the size before it reads a data
 * byte, and sysExMessage hands out a pointer to memory it does not own. blockOffset cannot fail,
 * because it clamps instead.
 */
#include "audiounit/MidiTranslation.h"

#include "parameters/ParameterIds.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "public.sdk/source/vst/vsteventshelper.h"

#include <cmath>
#include <cstring>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// NaN fails both comparisons and comes back unchanged, so the caller has to rule it out first.
double clampUnit (double value)
{
	return value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
}

/** x formed in double, narrowed to float, rounded half away from zero. */
int roundScaled (double value, double scale)
{
	return static_cast<int> (std::lround (static_cast<float> (value * scale)));
}

// Bytes a channel message takes, status included. Masking drops the channel, so 0x93 counts as
// 0x90 and gives 3. Zero means not a channel message: a data byte below 0x80 or a system message
// from 0xF0 up.
size_t neededLength (uint8_t status)
{
	switch (status & 0xF0)
	{
		case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: return 3;
		case 0xC0: case 0xD0: return 2;
		default: return 0;
	}
}

} // namespace

bool controllerMessage (ParamID id, double value, MIDIMessage& message)
{
	if (!isMIDIParameterId (id) || !std::isfinite (value))
		return false;
	const auto channel = static_cast<uint8_t> (midiChannelOf (id));
	const int32 controller = midiControllerOf (id);
	value = clampUnit (value);
	if (controller < kAfterTouch)
	{
		message = {{static_cast<uint8_t> (0xB0 + channel), static_cast<uint8_t> (controller),
		            static_cast<uint8_t> (roundScaled (value, 127.0))}, 3};
	}
	else if (controller == kAfterTouch)
	{
		message = {{static_cast<uint8_t> (0xD0 + channel), static_cast<uint8_t> (roundScaled (value, 127.0)), 0}, 2};
	}
	else
	{
		// The 14-bit bend is sent low seven bits first. The middle, 0.5, gives 8191.5, which
		// rounds to 8192 and goes out as 0 and 64, the MIDI centre.
		const int bend = roundScaled (value, 16383.0);
		message = {{static_cast<uint8_t> (0xE0 + channel), static_cast<uint8_t> (bend & 0x7F),
		            static_cast<uint8_t> ((bend >> 7) & 0x7F)}, 3};
	}
	return true;
}

bool outputEvent (const platform::UInt8* bytes, platform::NSInteger length, int32 sampleOffset, Event& event)
{
	// Negative lengths must stop here: the cast to size_t below would turn them into huge ones.
	if (!bytes || length < 1)
		return false;
	const uint8_t status = bytes[0];
	const size_t needed = neededLength (status);
	if (needed == 0 || static_cast<size_t> (length) < needed)
		return false;
	const auto channel = static_cast<int16> (status & 0x0F);
	const uint8_t data1 = bytes[1];
	const uint8_t data2 = needed > 2 ? bytes[2] : 0;
	// A data byte with its top bit set is a status byte: the message is broken.
	if ((data1 | data2) & 0x80)
		return false;
	switch (status & 0xF0)
	{
		case 0x90:
			Helpers::init (event, Event::kNoteOnEvent, 0, sampleOffset);
			event.noteOn.channel = channel;
			event.noteOn.pitch = data1;
			event.noteOn.velocity = static_cast<float> (data2 / 127.0);
			event.noteOn.noteId = -1;
			return true;
		case 0x80:
			Helpers::init (event, Event::kNoteOffEvent, 0, sampleOffset);
			event.noteOff.channel = channel;
			event.noteOff.pitch = data1;
			event.noteOff.velocity = static_cast<float> (data2 / 127.0);
			event.noteOff.noteId = -1;
			return true;
		case 0xB0:
		case 0xE0:
		case 0xA0:
			Helpers::init (event, Event::kLegacyMIDICCOutEvent, 0, sampleOffset);
			event.midiCCOut.channel = static_cast<int8> (channel);
			event.midiCCOut.controlNumber = (status & 0xF0) == 0xB0   ? data1
			                                : (status & 0xF0) == 0xE0 ? static_cast<uint8> (kPitchBend)
			                                                          : static_cast<uint8> (kCtrlPolyPressure);
			// A control change has its number in data1, so only data2 is a value. Bend and poly
			// pressure need both bytes: E0 00 40 gives value 0 and value2 64.
			event.midiCCOut.value = static_cast<int8> ((status & 0xF0) == 0xB0 ? data2 : data1);
			event.midiCCOut.value2 = static_cast<int8> ((status & 0xF0) == 0xB0 ? 0 : data2);
			return true;
		case 0xC0:
		case 0xD0:
			Helpers::init (event, Event::kLegacyMIDICCOutEvent, 0, sampleOffset);
			event.midiCCOut.channel = static_cast<int8> (channel);
			event.midiCCOut.controlNumber = static_cast<uint8> ((status & 0xF0) == 0xC0 ? kCtrlProgramChange : kAfterTouch);
			event.midiCCOut.value = static_cast<int8> (data1);
			event.midiCCOut.value2 = 0;
			return true;
		default:
			return false;
	}
}

bool sysExMessage (const DataEvent& data, uint8_t* room, size_t roomSize, const uint8_t*& framed, size_t& length)
{
	if (data.type != DataEvent::kMidiSysEx || !data.bytes || data.size == 0)
		return false;
	const bool opens = data.bytes[0] == 0xF0;
	const bool closes = data.bytes[data.size - 1] == 0xF7 && (data.size > 1 || !opens);
	if (opens && closes)
	{
		framed = data.bytes;
		length = data.size;
		return true;
	}
	// Set before the room check, so a message that does not fit still reports the size it needs.
	// Three unframed bytes need 5.
	length = data.size + (opens ? 0 : 1) + (closes ? 0 : 1);
	if (!room || length > roomSize)
		return false;
	size_t at = 0;
	if (!opens)
		room[at++] = 0xF0;
	std::memcpy (room + at, data.bytes, data.size);
	at += data.size;
	if (!closes)
		room[at++] = 0xF7;
	framed = room;
	return true;
}

int32 blockOffset (platform::AUEventSampleTime eventSampleTime, double blockStart, int32 blockLength)
{
	const double offset = static_cast<double> (eventSampleTime) - blockStart;
	// Written as a negated test so that a NaN offset also gives 0. The length test keeps
	// blockLength - 1 below from going negative.
	if (!(offset > 0.0) || blockLength <= 0)
		return 0;
	if (offset >= static_cast<double> (blockLength))
		return blockLength - 1;
	// Truncates to the sample the time falls in: 10.7 gives 10.
	return static_cast<int32> (offset);
}

} // namespace tavok
