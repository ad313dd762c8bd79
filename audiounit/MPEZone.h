// Notes as MPE on the lower zone, for a unit that declares MPE: master
// channel 1, member channels 2 to 16, one note per member channel, so that
// each note's pitch bend, brightness (CC 74), pressure (channel pressure),
// volume (CC 7), pan (CC 10) and expression (CC 11) are its own. Member
// channels are given out least recently used: a new note takes the free
// channel released longest ago, and with all fifteen sounding, the channel
// of the oldest note (which ends first). Every note starts with its
// channel's pitch bend set to its tuning (centred for none), within a
// member pitch-bend range of +-48 semitones. Audio thread: no allocation.
#pragma once

#include "audiounit/MidiTranslation.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstnoteexpression.h"

#include <array>
#include <cstdint>

namespace tavok {

/** The note expression the plug-in offers for pressure (hosts send it as
    poly pressure too): a type of its own, as VST 3 defines none. */
inline constexpr Steinberg::Vst::NoteExpressionTypeID kPressureTypeID = Steinberg::Vst::kCustomStart;

class MPEZone
{
public:
	static constexpr int kMembers = 15;
	static constexpr double kBendRangeSemitones = 48.0;
	/** The configuration: the MPE configuration message (RPN 6, 15 member
	    channels) on the master channel, then each member's pitch-bend range. */
	static constexpr int kConfigurationLength = 6 + kMembers * 6;
	/** At most this many messages for one host event. */
	static constexpr int kMaxMessages = 3;

	/** Wiring: every channel free. */
	void reset ();
	/** The configuration's messages, in order. */
	static void configuration (std::array<MIDIMessage, kConfigurationLength>& out);

	/** The messages for a host event on the master channel (note on, note
	    off, poly pressure, note expression); how many were written to `out`. */
	int translate (const Steinberg::Vst::Event& event, MIDIMessage (&out)[kMaxMessages]);

private:
	/** The member channel (0 to 14) of the sounding note, or -1. */
	int find (Steinberg::int32 noteId, Steinberg::int16 pitch) const;
	static MIDIMessage bend (int member, double semitones);

	// Per member channel, side by side so that a search reads little: the
	// sounding note's id and pitch, its note-on's tuning in semitones (which
	// a tuning expression moves from), and when it started or was released.
	uint32_t sounding = 0; // bit n: member n
	std::array<Steinberg::int32, kMembers> noteIds {};
	std::array<Steinberg::int16, kMembers> pitches {};
	std::array<double, kMembers> tunings {};
	std::array<uint64_t, kMembers> since {};
	uint64_t clock = 0;
};

} // namespace tavok
