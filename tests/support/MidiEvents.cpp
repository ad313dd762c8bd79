// Prints what the render command's MIDI reader makes of a file: one line per
// channel message ("SECONDS BYTES" in hex), or the reason it refuses the file
// (exit status 1). The MIDI comparison with mido reads this.
#include "ostrel-host/Song.h"

#include "host/Module.h"

#include <cstdio>

int main (int argc, char** argv)
{
	if (argc != 2)
	{
		std::fprintf (stderr, "usage: midi_events FILE.mid\n");
		return 2;
	}
	try
	{
		const tool::Song song = tool::loadMidiFile (argv[1]);
		for (const tool::TimedMidi& event : song.events)
		{
			std::printf ("%.9f", event.seconds);
			for (uint8_t byte : event.bytes)
				std::printf (" %02x", byte);
			std::printf ("\n");
		}
	}
	catch (const host::HostError& error)
	{
		std::printf ("refused: %s\n", error.what ());
		return 1;
	}
	return 0;
}
