// libFuzzer target: arbitrary bytes as a Standard MIDI File, through the
// render command's MIDI loading.
#include "ostrel-host/Song.h"

#include "host/Module.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
	try
	{
		const tool::Song song = tool::parseMidi (data, size, "fuzz");
		for (const tool::TimedMidi& event : song.events)
			if (event.bytes.empty () || event.bytes[0] < 0x80 || event.bytes[0] >= 0xF0 || !(event.seconds >= 0))
				std::abort (); // only channel messages at real times come out
		if (song.tempo.empty ())
			std::abort ();
	}
	catch (const host::HostError&)
	{
	}
	return 0;
}
