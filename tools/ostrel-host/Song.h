// What the render command plays: timed MIDI and a tempo map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

struct TimedMidi
{
	double seconds;
	std::vector<uint8_t> bytes; // one channel message
};

struct TempoChange
{
	double seconds;
	double bpm;
	int numerator;
	int denominator;
};

struct Song
{
	std::vector<TimedMidi> events; // in time order
	std::vector<TempoChange> tempo; // in time order, the first at 0
	double lengthSeconds = 0;

	/** The tempo change in force at `seconds`. */
	const TempoChange& tempoAt (double seconds) const;
	/** Quarter notes from the start to `seconds`, following the tempo map. */
	double beatsAt (double seconds) const;
};

/** Reads a Standard MIDI File (at most 16 MiB). Throws host::HostError with
    a message that names the file and says what is wrong. */
Song loadMidiFile (const std::string& path);
/** Parses a Standard MIDI File held in memory; throws host::HostError. */
Song parseMidi (const uint8_t* data, size_t size, const std::string& name);

/** A short built-in piece: chords, bass and a melody over eight bars at 110
    BPM. With `parts` above 1 its voices are spread over that many MIDI
    channels (0 to parts - 1), one part each: a class with eight buses plays
    one on each. */
Song demoSong (int parts = 1);

} // namespace tool
