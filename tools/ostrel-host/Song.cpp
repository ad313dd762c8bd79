/*
 * Builds the timed MIDI that a render plays, from a file, from memory or from a built-in piece,
 * and looks up positions in its tempo map. A file goes from loadMidiFile through parseMidi, which
 * leaves the decoding to readMidiFile and turns its failure into a host::HostError. The tempo
 * lookups need the map in time order, and tempoAt also needs at least one entry.
 */
#include "ostrel-host/Song.h"

#include "ostrel-host/Files.h"
#include "ostrel-host/MidiFile.h"

#include "host/Module.h"

#include <algorithm>

namespace tool {

namespace {

constexpr size_t kMaxMidiFileSize = 16 * 1024 * 1024;

} // namespace

const TempoChange& Song::tempoAt (double seconds) const
{
	size_t index = 0;
	// A change applies from its own time on: with changes at 0 and 10 s, 10.0 gets the second and
	// 9.99 the first.
	while (index + 1 < tempo.size () && tempo[index + 1].seconds <= seconds)
		++index;
	return tempo[index];
}

double Song::beatsAt (double seconds) const
{
	double beats = 0;
	for (size_t i = 0; i < tempo.size (); ++i)
	{
		const double start = tempo[i].seconds;
		if (start >= seconds)
			break;
		// Each tempo counts up to the next change or to `seconds`, whichever is earlier. With 120
		// BPM from 0 and 60 BPM from 10 s, 12 s gives 20 + 2 = 22 beats.
		const double end = i + 1 < tempo.size () ? std::min (seconds, tempo[i + 1].seconds) : seconds;
		beats += (end - start) * tempo[i].bpm / 60.0;
	}
	return beats;
}

Song parseMidi (const uint8_t* data, size_t size, const std::string& name)
{
	if (size > kMaxMidiFileSize)
		throw host::HostError ("MIDI file '" + name + "' is larger than 16 MiB");
	Song song;
	std::string problem;
	if (!readMidiFile (data, size, song, problem))
		throw host::HostError ("'" + name + "' is not a Standard MIDI File this tool plays: " + problem);
	return song;
}

Song loadMidiFile (const std::string& path)
{
	const std::vector<uint8_t> bytes = readWholeFile (path, "MIDI file", kMaxMidiFileSize);
	return parseMidi (bytes.data (), bytes.size (), path);
}

Song demoSong (int parts)
{
	Song song;
	const double bpm = 110;
	const double beat = 60.0 / bpm;
	song.tempo.push_back ({0.0, bpm, 4, 4});
	auto add = [&] (double beats, double lengthBeats, int channel, int key, int velocity) {
		song.events.push_back ({beats * beat, {static_cast<uint8_t> (0x90 | channel), static_cast<uint8_t> (key),
		                                        static_cast<uint8_t> (velocity)}});
		song.events.push_back ({(beats + lengthBeats) * beat, {static_cast<uint8_t> (0x80 | channel),
		                                                       static_cast<uint8_t> (key), 0}});
	};
	// I - vi - IV - V in C, a bar each, played twice.
	const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
	const int bass[4] = {36, 33, 29, 31};
	const int melody[16] = {72, 74, 76, 79, 76, 74, 72, 69, 69, 72, 74, 72, 71, 74, 79, 77};
	// The voices, and the part (channel) each plays in: all in one, or one each.
	enum Voice { chordLow, chordMiddle, chordHigh, bassRoot, bassFifth, tune, tuneBelow, pulse, voices };
	// With 2 parts the voices alternate between channels 0 and 1. The cap of 16 keeps the channel
	// within the low four bits of the status byte.
	auto part = [parts] (Voice voice) { return parts > 1 ? static_cast<int> (voice) % std::min (parts, 16) : 0; };
	for (int bar = 0; bar < 8; ++bar)
	{
		const int chord = bar % 4;
		for (int i = 0; i < 3; ++i)
			add (bar * 4.0, 3.8, part (Voice (chordLow + i)), chords[chord][i], 70);
		add (bar * 4.0, 1.8, part (bassRoot), bass[chord], 95);
		add (bar * 4.0 + 2, 1.8, part (bassFifth), bass[chord] + 7, 85);
		for (int n = 0; n < 2; ++n)
			add (bar * 4.0 + 2.0 * n, 1.9, part (tune), melody[(bar * 2 + n) % 16], 100);
		if (parts > 1)
		{
			// Voices only the parted demo has, so that each of eight parts sounds.
			for (int n = 0; n < 2; ++n)
				add (bar * 4.0 + 2.0 * n, 1.9, part (tuneBelow), melody[(bar * 2 + n) % 16] - 12, 80);
			for (int n = 0; n < 4; ++n)
				add (bar * 4.0 + n, 0.4, part (pulse), chords[chord][0] + 12, 60);
		}
	}
	static_assert (voices == 8);
	add (32.0, 4.0, part (chordLow), 60, 80);
	add (32.0, 4.0, part (chordMiddle), 64, 80);
	add (32.0, 4.0, part (chordHigh), 67, 80);
	add (32.0, 4.0, part (bassRoot), 36, 90);
	// add stores each note-off right after its note-on, so the events are out of time order until
	// this sort. The length below depends on it: the last event is the closing chord's release at
	// beat 36, about 19.6 s.
	std::stable_sort (song.events.begin (), song.events.end (),
	                  [] (const TimedMidi& a, const TimedMidi& b) { return a.seconds < b.seconds; });
	song.lengthSeconds = song.events.back ().seconds;
	return song;
}

} // namespace tool
