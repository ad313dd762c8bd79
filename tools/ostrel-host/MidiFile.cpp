/*
 * Turns the bytes of a Standard MIDI File into a Song of channel messages timed in seconds and a
 * tempo map. readMidiFile checks the header, then runs a TrackReader over each track in turn; all
 * of them append FileEvents, still timed in ticks, to one shared vector. That vector is sorted by
 * tick before timeEvents walks it, since a tempo change in one track alters the seconds of events
 * in all the others. Each step returns false at the first fault, with a sentence for the user in
 * `problem`.
 */
#include "ostrel-host/MidiFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace tool {

namespace {

// Longer meta and system-exclusive events are refused, as common readers refuse them.
constexpr uint64_t kMaxEventData = 1000000;
// Holds until the first tempo event: 500000 microseconds a quarter note is 60e6 / 500000 = 120
// BPM.
constexpr double kDefaultMicrosecondsPerQuarter = 500000;
// The file format's variable-length numbers hold at most 28 bits, in 4 bytes.
constexpr int kMaxVariableLengthBytes = 4;

struct FileEvent
{
	enum class Kind : uint8_t { channel, tempo, timeSignature };
	// Counted from the start of the track, not from the event before, so events of different
	// tracks can be compared.
	uint64_t tick;
	Kind kind;
	// Includes the status byte: 3 for a note, 2 for a program change.
	uint8_t length = 0; // channel: bytes used
	uint8_t bytes[3] = {};
	// Set in tempo events alone, where meta () has refused zero.
	uint32_t microsecondsPerQuarter = 0;
	int numerator = 0;
	// The note value itself, 8 for 6/8, not the power of two the file stores.
	int denominator = 0;
};

/** Data bytes after the status byte, for the statuses a track may hold; -1 for undefined ones. */
int dataBytesOf (uint8_t status)
{
	// Channel statuses keep the channel in the low four bits, so 0x93 is looked up as 0x90. System
	// statuses differ in those bits and need the whole byte, hence the second switch.
	switch (status & 0xF0)
	{
		case 0xC0:
		case 0xD0: return 1;
		case 0x80:
		case 0x90:
		case 0xA0:
		case 0xB0:
		case 0xE0: return 2;
		default: break;
	}
	switch (status)
	{
		case 0xF1:
		case 0xF3: return 1;
		case 0xF2: return 2;
		case 0xF6:
		case 0xF8:
		case 0xFA:
		case 0xFB:
		case 0xFC:
		case 0xFE: return 0;
		default: return -1;
	}
}

std::string hex (uint8_t byte)
{
	static const char digits[] = "0123456789ABCDEF";
	return std::string ("0x") + digits[byte >> 4] + digits[byte & 15];
}

// Reads one track through a cursor. `at` and `end` are offsets into the whole file's bytes, which
// the caller owns; the cursor moves only in byte () and skip (), which both keep `at` <= `end`.
class TrackReader
{
public:
	TrackReader (const uint8_t* data, size_t at, size_t end, int number)
	: data (data), at (at), end (end), where ("track " + std::to_string (number))
	{
	}

	/** Appends the track's events, in file order; false with `problem` set. */
	bool read (std::vector<FileEvent>& events, std::string& problem)
	{
		uint64_t tick = 0;
		// Stays -1 until the track's first status other than a meta event's.
		int lastStatus = -1;
		while (at < end)
		{
			uint64_t delta = 0;
			if (!variableLength (delta, problem))
				return false;
			// Compared by subtraction, because the sum itself could wrap round and look small.
			if (delta > std::numeric_limits<uint64_t>::max () - tick)
				return fail (problem, "times past what a tick count holds");
			tick += delta;
			uint8_t status = 0;
			if (!byte (status, problem))
				return false;
			// With running status the byte just taken is already the first data byte; it is kept
			// here for message () to use, as the cursor has moved past it.
			int peeked = -1;
			if (status < 0x80)
			{
				// Running status: the last status other than a meta event's, as
				// real files carry it across meta events.
				if (lastStatus < 0)
					return fail (problem, "a data byte where an event's status belongs (running status with no status before it)");
				peeked = status;
				status = static_cast<uint8_t> (lastStatus);
			}
			else if (status != 0xFF)
				lastStatus = status;

			if (status == 0xFF)
			{
				if (!meta (tick, events, problem))
					return false;
			}
			else if (status == 0xF0 || status == 0xF7)
			{
				// The content is dropped, but the event's delta has been added to the tick, so
				// later events keep their time.
				uint64_t length = 0;
				if (!variableLength (length, problem) || !skip (length, "a system-exclusive event", problem))
					return false;
			}
			else if (!message (status, peeked, tick, events, problem))
				return false;
		}
		// An end-of-track event has no special handling: meta () passes over it, and reading goes
		// on to the length given in the track's header.
		return true;
	}

private:
	// Returns false so that a caller can report and leave in one statement.
	bool fail (std::string& problem, const std::string& what)
	{
		problem = what + " in " + where;
		return false;
	}

	bool byte (uint8_t& value, std::string& problem)
	{
		if (at >= end)
			return fail (problem, "an event cut short by the end of the track");
		value = data[at++];
		return true;
	}

	bool variableLength (uint64_t& value, std::string& problem)
	{
		value = 0;
		for (int i = 0; i < kMaxVariableLengthBytes; ++i)
		{
			uint8_t next = 0;
			if (!byte (next, problem))
				return false;
			// Seven bits a byte, highest first; a set top bit means another byte follows. 0x81
			// 0x48 gives (1 << 7) | 72 = 200.
			value = (value << 7) | (next & 0x7F);
			if (!(next & 0x80))
				return true;
		}
		return fail (problem, "a variable-length number longer than " + std::to_string (kMaxVariableLengthBytes) + " bytes");
	}

	bool skip (uint64_t length, const char* what, std::string& problem)
	{
		if (length > kMaxEventData)
			return fail (problem, std::string (what) + " longer than " + std::to_string (kMaxEventData) + " bytes");
		// Since `at` never passes `end` the subtraction cannot wrap, while at + length might.
		if (length > end - at)
			return fail (problem, std::string (what) + " longer than the rest of the track");
		at += length;
		return true;
	}

	bool meta (uint64_t tick, std::vector<FileEvent>& events, std::string& problem)
	{
		uint8_t type = 0;
		uint64_t length = 0;
		if (!byte (type, problem) || !variableLength (length, problem))
			return false;
		// Noted before skip () moves the cursor, but read only after skip () has shown that
		// `length` bytes are there; each case then checks that its own bytes are among them.
		const uint8_t* body = data + at;
		if (!skip (length, "a meta event", problem))
			return false;
		// Values are read as common readers read them: a longer event's first bytes.
		switch (type)
		{
			case 0x00:
				if (length == 1)
					return fail (problem, "a sequence number of one byte");
				break;
			case 0x20:
				if (length < 1)
					return fail (problem, "an empty channel prefix");
				break;
			case 0x51:
			{
				if (length < 3)
					return fail (problem, "a tempo event shorter than 3 bytes");
				FileEvent event {tick, FileEvent::Kind::tempo};
				// Three bytes, highest first: 07 A1 20 is 500000.
				event.microsecondsPerQuarter = (uint32_t (body[0]) << 16) | (uint32_t (body[1]) << 8) | body[2];
				// timeEvents divides by this value to get the BPM.
				if (event.microsecondsPerQuarter == 0)
					return fail (problem, "a tempo of zero microseconds per quarter note");
				events.push_back (event);
				break;
			}
			case 0x54:
				if (length < 5)
					return fail (problem, "an SMPTE offset shorter than 5 bytes");
				break;
			case 0x58:
			{
				if (length < 4)
					return fail (problem, "a time signature shorter than 4 bytes");
				// A signature no bar can have (no beats, or a note value past 1/2^30) leaves the one before.
				if (body[0] > 0 && body[1] <= 30)
				{
					FileEvent event {tick, FileEvent::Kind::timeSignature};
					event.numerator = body[0];
					// The file stores a power of two: 3 means 1 << 3 = 8. The limit of 30 above
					// keeps the shift inside an int.
					event.denominator = 1 << body[1];
					events.push_back (event);
				}
				break;
			}
			case 0x59:
			{
				if (length < 2)
					return fail (problem, "a key signature shorter than 2 bytes");
				// Sharps count up and flats down from zero as a signed byte: 0xFD is -3, three
				// flats.
				const auto key = static_cast<int8_t> (body[0]);
				if (key < -7 || key > 7 || body[1] > 1)
					return fail (problem, "a key signature of no key");
				break;
			}
			default: break;
		}
		return true;
	}

	// Reads one message's data bytes, the first from `peeked` when running status has already
	// taken it. A byte above 127 is refused, as it would be a new status.
	bool message (uint8_t status, int peeked, uint64_t tick, std::vector<FileEvent>& events, std::string& problem)
	{
		const int dataBytes = dataBytesOf (status);
		if (dataBytes < 0)
			return fail (problem, "the undefined status byte " + hex (status));
		FileEvent event {tick, FileEvent::Kind::channel};
		event.bytes[0] = status;
		for (int i = 0; i < dataBytes; ++i)
		{
			uint8_t value = 0;
			if (i == 0 && peeked >= 0)
				value = static_cast<uint8_t> (peeked);
			else if (!byte (value, problem))
				return false;
			if (value > 127)
				return fail (problem, "a status byte (" + hex (value) + ") where a data byte belongs");
			event.bytes[1 + i] = value;
		}
		event.length = static_cast<uint8_t> (1 + dataBytes);
		if (status < 0xF0)
			events.push_back (event); // system common and real-time messages are read past
		return true;
	}

	const uint8_t* data;
	size_t at;
	size_t end;
	std::string where;
};

// The caller must have checked that `bytes` bytes, at most 4, can be read at `p`.
uint32_t bigEndian (const uint8_t* p, int bytes)
{
	uint32_t value = 0;
	for (int i = 0; i < bytes; ++i)
		value = (value << 8) | p[i];
	return value;
}

/** Seconds and the tempo map from ticks, following tempo changes from every
    track; false with `problem` set for a song longer than the tool plays. */
bool timeEvents (const std::vector<FileEvent>& events, int ticksPerQuarter, Song& song, std::string& problem)
{
	// The map starts with an entry at 0 s, so it is never empty and tempo.back () below has
	// something to return.
	TempoChange current {0.0, 60e6 / kDefaultMicrosecondsPerQuarter, 4, 4};
	song.tempo.push_back (current);
	double microsecondsPerQuarter = kDefaultMicrosecondsPerQuarter;
	uint64_t lastTick = 0;
	double seconds = 0;
	for (const FileEvent& event : events)
	{
		// Needs events in tick order, or the unsigned difference would wrap. The stretch before an
		// event runs at the tempo in force before it: 480 ticks at 480 a quarter and 500000
		// microseconds are 0.5 s.
		seconds += static_cast<double> (event.tick - lastTick) * microsecondsPerQuarter * 1e-6 / ticksPerQuarter;
		lastTick = event.tick;
		if (event.kind == FileEvent::Kind::channel)
		{
			song.events.push_back ({seconds, std::vector<uint8_t> (event.bytes, event.bytes + event.length)});
			continue;
		}
		if (event.kind == FileEvent::Kind::tempo)
		{
			microsecondsPerQuarter = event.microsecondsPerQuarter;
			current.bpm = 60e6 / microsecondsPerQuarter;
		}
		else
		{
			current.numerator = event.numerator;
			current.denominator = event.denominator;
		}
		current.seconds = seconds;
		// Changes at one time share an entry, so a tempo and a signature at tick 0 both replace
		// the default and the entries' times strictly increase. Comparing doubles exactly works
		// here, as a zero tick difference adds exactly 0.
		if (song.tempo.back ().seconds == seconds)
			song.tempo.back () = current;
		else
			song.tempo.push_back (current);
	}
	// Tempo changes after the last channel message do not lengthen the song.
	song.lengthSeconds = song.events.empty () ? 0 : song.events.back ().seconds;
	if (song.lengthSeconds > kMaxSongSeconds)
	{
		char length[64];
		std::snprintf (length, sizeof length, "%.1f", song.lengthSeconds / 3600);
		problem = "the song lasts " + std::string (length) + " hours; songs of more than " +
		          std::to_string (int (kMaxSongSeconds / 3600)) + " hours are not played";
		return false;
	}
	return true;
}

} // namespace

// `song` is emptied first and may be partly filled on failure. `problem` must arrive empty,
// because text in it after the header checks counts as a failure.
bool readMidiFile (const uint8_t* data, size_t size, Song& song, std::string& problem)
{
	song = Song {};
	if (!data || size < 4 || std::memcmp (data, "MThd", 4) != 0)
	{
		problem = size < 4 ? "the file is too short to be a MIDI file" : "no MThd header: not a Standard MIDI File";
		return false;
	}
	// The tests run left to right: the length field is read only once 8 bytes are known to exist,
	// and size - 8 cannot wrap. Passing them means at least 14 bytes, enough for the three fields
	// below.
	if (size < 8 || bigEndian (data + 4, 4) < 6 || bigEndian (data + 4, 4) > size - 8)
	{
		problem = "the file ends inside its header";
		return false;
	}
	const uint32_t headerLength = bigEndian (data + 4, 4);
	const uint32_t format = bigEndian (data + 8, 2);
	const uint32_t trackCount = bigEndian (data + 10, 2);
	const uint32_t division = bigEndian (data + 12, 2);
	if (format == 2)
		problem = "format 2 (independent sequences) is not supported";
	else if (format > 2)
		problem = "unknown format " + std::to_string (format);
	else if (division & 0x8000)
		problem = "time code (SMPTE) timing is not supported";
	else if (division == 0)
		problem = "a division of zero ticks per quarter note";
	else if (trackCount == 0)
		problem = "the file holds no tracks";
	if (!problem.empty ())
		return false;

	std::vector<FileEvent> events;
	// Uses the stated length, so a header longer than 6 bytes is stepped over whole.
	size_t at = 8 + size_t (headerLength);
	for (uint32_t track = 1; track <= trackCount; ++track)
	{
		// `at` never exceeds `size`: the header check ensures it at first, and the length check
		// below for each track after that.
		if (size - at < 8)
		{
			problem = "the file ends before track " + std::to_string (track) + " of " + std::to_string (trackCount);
			return false;
		}
		if (std::memcmp (data + at, "MTrk", 4) != 0)
		{
			problem = "no MTrk header where track " + std::to_string (track) + " begins";
			return false;
		}
		const uint32_t length = bigEndian (data + at + 4, 4);
		if (length > size - at - 8)
		{
			problem = "track " + std::to_string (track) + " is longer than the rest of the file";
			return false;
		}
		if (!TrackReader (data, at + 8, at + 8 + length, static_cast<int> (track)).read (events, problem))
			return false;
		at += 8 + size_t (length);
	}
	// All tracks as one, in time order; at one time, in file order.
	std::stable_sort (events.begin (), events.end (),
	                  [] (const FileEvent& a, const FileEvent& b) { return a.tick < b.tick; });
	// With the top bit refused above, the division is 1 to 32767 and fits an int.
	return timeEvents (events, static_cast<int> (division), song, problem);
}

} // namespace tool
