/*
 * Translates between the host's normalized values and events and the rack's MIDI bytes and 0 to
 * 100 parameter values. Host controllers and notes become short messages with an explicit length,
 * and the rack's MIDI output becomes host events placed within the block. The functions keep no
 * state. Those returning bool fill their output only on true, so a caller must not use it after
 * false.
 */
#include "audiounit/MidiTranslation.h"

#include "parameters/ParameterIds.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "public.sdk/source/vst/vsteventshelper.h"

#include <cmath>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

double clampUnit (double value)
{
	// NaN would pass through both comparisons, so callers check for finite values first.
	return value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
}

/** x formed in double, narrowed to float, rounded half away from zero. */
int roundScaled (double value, double scale)
{
	return static_cast<int> (std::lround (static_cast<float> (value * scale)));
}

int velocityByte (float velocity)
{
	if (!std::isfinite (velocity))
		return 0;
	const float clamped = velocity < 0.f ? 0.f : velocity > 1.f ? 1.f : velocity;
	// Truncates where controllers round: 0.5 gives 63.5 and so 63, while roundScaled would give
	// 64.
	return static_cast<int> (clamped * 127.f);
}

size_t neededLength (uint8_t status)
{
	switch (status & 0xF0)
	{
		case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: return 3;
		// Zero marks a status that outputEvent does not translate, such as program change or
		// system messages.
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
		// 14 bits, low seven first: 0.5 gives 8191.5, rounded to 8192, sent as 0 and 64, the MIDI
		// centre. Every controller number above kAfterTouch ends up here.
		const int bend = roundScaled (value, 16383.0);
		message = {{static_cast<uint8_t> (0xE0 + channel), static_cast<uint8_t> (bend & 0x7F),
		            static_cast<uint8_t> ((bend >> 7) & 0x7F)}, 3};
	}
	return true;
}

bool noteMessage (const Event& event, MIDIMessage& message)
{
	int16 channel = 0;
	int16 pitch = 0;
	float velocity = 0.f;
	uint8_t status = 0;
	if (event.type == Event::kNoteOnEvent)
	{
		channel = event.noteOn.channel;
		pitch = event.noteOn.pitch;
		velocity = event.noteOn.velocity;
		status = 0x90;
	}
	else if (event.type == Event::kNoteOffEvent)
	{
		channel = event.noteOff.channel;
		pitch = event.noteOff.pitch;
		velocity = event.noteOff.velocity;
		status = 0x80;
	}
	else
		return false;
	// Keeps the channel inside the status byte's low four bits: channel 16 would turn 0x90 into
	// 0xA0, another message type.
	if (channel < 0 || channel > 15 || pitch < 0 || pitch > 127)
		return false;
	message = {{static_cast<uint8_t> (status + channel), static_cast<uint8_t> (pitch),
	            static_cast<uint8_t> (velocityByte (velocity))}, 3};
	return true;
}

bool outputEvent (const platform::UInt8* bytes, platform::NSInteger length, int32 sampleOffset, Event& event)
{
	if (!bytes || length < 1)
		return false;
	const uint8_t status = bytes[0];
	const size_t needed = neededLength (status);
	// Must come before bytes[1] and bytes[2] are read; bytes beyond the needed three are ignored.
	if (needed == 0 || static_cast<size_t> (length) < needed)
		return false;
	const auto channel = static_cast<int16> (status & 0x0F);
	const uint8_t data1 = bytes[1];
	const uint8_t data2 = bytes[2];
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
			// -1 is the VST value for a note without an ID.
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
			// A controller carries its value here and its number above. Pitch bend puts its low
			// seven bits in value and its high seven in value2; poly pressure puts the pitch in
			// value and the pressure in value2. Bytes E3 00 40 give channel 3, value 0, value2 64.
			event.midiCCOut.value = static_cast<int8> ((status & 0xF0) == 0xB0 ? data2 : data1);
			event.midiCCOut.value2 = static_cast<int8> ((status & 0xF0) == 0xB0 ? 0 : data2);
			return true;
		default:
			return false;
	}
}

int32 blockOffset (platform::AUEventSampleTime eventSampleTime, double blockStart, int32 blockLength)
{
	const double offset = static_cast<double> (eventSampleTime) - blockStart;
	// Written as a negated test so that a NaN offset also lands on 0, like an event from before
	// the block.
	if (!(offset > 0.0) || blockLength <= 0)
		return 0;
	// With a block of 256 starting at 48000, time 48010 gives 10 and 48300 gives 255, the last
	// frame.
	if (offset >= static_cast<double> (blockLength))
		return blockLength - 1;
	return static_cast<int32> (offset);
}

bool rackParameterValue (double normalized, platform::AUValue& value)
{
	if (!std::isfinite (normalized))
		return false;
	// Reverses the division by 100 in takeRackValues: 0.25 becomes 25, and 1.2 is clamped to 100.
	value = static_cast<platform::AUValue> (clampUnit (normalized) * 100.0);
	return true;
}

} // namespace tavok
