/*
 * Gives each sounding note a member channel of its own and rewrites host events as MIDI messages
 * on that channel. A note-on claims a channel and records the note there; later events look the
 * note up by id or pitch, and a note-off frees the channel. The configuration touches none of this
 * state, but the receiver needs it first, since every bend is scaled to the range it sets.
 */
#include "audiounit/MPEZone.h"

#include <cmath>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Rounds half up after clamping: 0.5 gives 63.5 + 0.5 = 64, and 1.0 gives 127.5, cut to 127.
uint8_t sevenBits (double normalized)
{
	if (!std::isfinite (normalized))
		return 0;
	const double clamped = normalized < 0 ? 0 : normalized > 1 ? 1 : normalized;
	return static_cast<uint8_t> (clamped * 127.0 + 0.5);
}

MIDIMessage controlChange (int channel, uint8_t controller, uint8_t value)
{
	return MIDIMessage {{static_cast<uint8_t> (0xB0 + channel), controller, value}, 3};
}

/** The MIDI channel (0 to 15) of member channel `member` (0 to 14). */
int channelOf (int member)
{
	return member + 1;
}

} // namespace

// Ids, pitches and tunings may stay: find ignores a member whose sounding bit is clear, and a
// note-on rewrites all three.
void MPEZone::reset ()
{
	sounding = 0;
	since = {};
	clock = 0;
}

void MPEZone::configuration (std::array<MIDIMessage, kConfigurationLength>& out)
{
	size_t at = 0;
	// RPN 6 on the master channel: a lower zone of 15 member channels; then the null RPN.
	out[at++] = controlChange (0, 101, 0);
	out[at++] = controlChange (0, 100, 6);
	out[at++] = controlChange (0, 6, kMembers);
	out[at++] = controlChange (0, 38, 0);
	// Deselects the parameter, so that a later data entry (CC 6 or 38) on this channel does not
	// change it.
	out[at++] = controlChange (0, 101, 127);
	out[at++] = controlChange (0, 100, 127);
	// RPN 0 on each member: +-48 semitones.
	for (int member = 0; member < kMembers; ++member)
	{
		const int channel = channelOf (member);
		out[at++] = controlChange (channel, 101, 0);
		out[at++] = controlChange (channel, 100, 0);
		out[at++] = controlChange (channel, 6, static_cast<uint8_t> (kBendRangeSemitones));
		out[at++] = controlChange (channel, 38, 0);
		out[at++] = controlChange (channel, 101, 127);
		out[at++] = controlChange (channel, 100, 127);
	}
}

// An id of -1 means the host gave none, and the pitch decides; otherwise the pitch is not looked
// at. Of several matches the lowest member wins.
int MPEZone::find (int32 noteId, int16 pitch) const
{
	for (int member = 0; member < kMembers; ++member)
		if ((noteId != -1 ? noteIds[member] == noteId : pitches[member] == pitch) && (sounding & (1u << member)))
			return member;
	return -1;
}

MIDIMessage MPEZone::bend (int member, double semitones)
{
	// The centre is 8192 and 48 semitones span 8192 steps: +2 gives 8533, sent as low byte 85 and
	// high byte 66. A full +48 would be 16384, one more than 14 bits hold, hence the limit.
	const double value = std::isfinite (semitones) ? 8192.0 + semitones / kBendRangeSemitones * 8192.0 : 8192.0;
	// Rounded half up: the value is never negative.
	const int bendValue = static_cast<int> ((value < 0 ? 0 : value > 16383 ? 16383 : value) + 0.5);
	return MIDIMessage {{static_cast<uint8_t> (0xE0 + channelOf (member)), static_cast<uint8_t> (bendValue & 0x7F),
	                     static_cast<uint8_t> ((bendValue >> 7) & 0x7F)}, 3};
}

int MPEZone::translate (const Event& event, MIDIMessage (&out)[kMaxMessages])
{
	switch (event.type)
	{
		case Event::kNoteOnEvent:
		{
			const NoteOnEvent& on = event.noteOn;
			if (on.pitch < 0 || on.pitch > 127)
				return 0;
			int n = 0;
			// The free channel released longest ago; else the oldest note's.
			int chosen = -1;
			// The strict comparison leaves ties to the lowest member, so after a reset the first
			// notes take members 0, 1, 2 and so on.
			for (int member = 0; member < kMembers; ++member)
				if (!(sounding & (1u << member)) && (chosen < 0 || since[member] < since[chosen]))
					chosen = member;
			if (chosen < 0)
			{
				// With every member sounding, since holds only start times, so the smallest
				// belongs to the oldest note.
				chosen = 0;
				for (int member = 1; member < kMembers; ++member)
					if (since[member] < since[chosen])
						chosen = member;
				// Must come before the new note overwrites pitches[chosen], as the note-off needs
				// the old pitch.
				out[n++] = MIDIMessage {{static_cast<uint8_t> (0x80 + channelOf (chosen)), static_cast<uint8_t> (pitches[chosen]), 0}, 3};
			}
			sounding |= 1u << chosen;
			noteIds[chosen] = on.noteId;
			pitches[chosen] = on.pitch;
			// The host gives the tuning in cents: 50 becomes 0.5 semitones.
			tunings[chosen] = std::isfinite (on.tuning) ? on.tuning / 100.0 : 0.0;
			since[chosen] = ++clock;
			// The bend goes out before the note-on, so the note does not start at the bend its
			// channel's last note left.
			out[n++] = bend (chosen, tunings[chosen]);
			out[n++] = MIDIMessage {{static_cast<uint8_t> (0x90 + channelOf (chosen)), static_cast<uint8_t> (on.pitch),
			                         static_cast<uint8_t> (velocityByte (on.velocity))}, 3};
			return n;
		}
		case Event::kNoteOffEvent:
		{
			const NoteOffEvent& off = event.noteOff;
			const int member = find (off.noteId, off.pitch);
			// A note whose channel was taken over has already been ended, so its late note-off
			// normally finds nothing and sends nothing.
			if (member < 0)
				return 0;
			sounding &= ~(1u << member);
			// Stamping the release puts this channel behind those released earlier, which leaves
			// its note the longest time to fade before reuse.
			since[member] = ++clock;
			out[0] = MIDIMessage {{static_cast<uint8_t> (0x80 + channelOf (member)), static_cast<uint8_t> (off.pitch),
			                       static_cast<uint8_t> (velocityByte (off.velocity))}, 3};
			return 1;
		}
		case Event::kPolyPressureEvent:
		{
			const int member = find (event.polyPressure.noteId, event.polyPressure.pitch);
			if (member < 0)
				return 0;
			out[0] = MIDIMessage {{static_cast<uint8_t> (0xD0 + channelOf (member)), sevenBits (event.polyPressure.pressure), 0}, 2};
			return 1;
		}
		case Event::kNoteExpressionValueEvent:
		{
			const NoteExpressionValueEvent& expression = event.noteExpressionValue;
			// Expressions carry no pitch. Stored pitches are 0 to 127, so with -1 here an event
			// without an id matches no note.
			const int member = find (expression.noteId, -1);
			if (member < 0 || !std::isfinite (expression.value))
				return 0;
			const int channel = channelOf (member);
			switch (expression.typeId)
			{
				// One bend carries both the note's own tuning and the expression: an untuned note
				// at 0.55 gets 0.05 * 240 = 12 semitones, a bend of 10240. Beyond 48 semitones
				// either way, bend holds it at the limit.
				case kTuningTypeID:
					// 0 to 1 is -120 to +120 semitones, from the note's pitch.
					out[0] = bend (member, tunings[member] + (expression.value - 0.5) * 240.0);
					return 1;
				case kBrightnessTypeID: out[0] = controlChange (channel, 74, sevenBits (expression.value)); return 1;
				case kVolumeTypeID: out[0] = controlChange (channel, 7, sevenBits (expression.value)); return 1;
				case kPanTypeID: out[0] = controlChange (channel, 10, sevenBits (expression.value)); return 1;
				case kExpressionTypeID: out[0] = controlChange (channel, 11, sevenBits (expression.value)); return 1;
				case kPressureTypeID:
					out[0] = MIDIMessage {{static_cast<uint8_t> (0xD0 + channel), sevenBits (expression.value), 0}, 2};
					return 1;
				default: return 0;
			}
		}
		default:
			return 0;
	}
}

} // namespace tavok
