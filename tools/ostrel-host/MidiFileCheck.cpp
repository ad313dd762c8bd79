/*
 * Walks the whole chunk structure of a MIDI file and returns the first fault as text, or an empty
 * string. checkMidiFile tests the header and steps from chunk to chunk; checkTrack goes through
 * the events of each MTrk chunk, taking lengths from readVlq. Nothing read is kept. The rules are
 * tighter than readMidiFile's: a meta event ends running status, and a track must finish with an
 * end-of-track event.
 */
#include "ostrel-host/MidiFileCheck.h"

#include <cstring>

namespace tool {

namespace {

uint32_t bigEndian (const uint8_t* p, int bytes)
{
	uint32_t value = 0;
	for (int i = 0; i < bytes; ++i)
		value = (value << 8) | p[i];
	return value;
}

/** A variable-length quantity of at most four bytes; false when it runs out or is longer. */
bool readVlq (const uint8_t* data, size_t end, size_t& at, uint32_t& value)
{
	value = 0;
	for (int i = 0; i < 4; ++i)
	{
		if (at >= end)
			return false;
		const uint8_t byte = data[at++];
		value = (value << 7) | (byte & 0x7F);
		if (!(byte & 0x80))
			return true;
	}
	return false;
}

// Each length is compared with end - at before the cursor moves, so `at` stays within the track.
std::string checkTrack (const uint8_t* data, size_t at, size_t end)
{
	// Zero means none. Channel messages set it; meta and system-exclusive events clear it.
	uint8_t runningStatus = 0;
	bool ended = false;
	while (at < end)
	{
		// Tested on the next round, so even one byte after the end-of-track event is refused.
		if (ended)
			return "events after the end of a track";
		uint32_t delta = 0;
		if (!readVlq (data, end, at, delta))
			return "bad delta time";
		if (at >= end)
			return "track ends inside an event";
		// Looked at without moving on: under running status this byte is data and must still be
		// there for the channel branch.
		uint8_t status = data[at];
		if (status < 0x80)
		{
			if (!runningStatus)
				return "running status without a channel message before it";
			status = runningStatus;
		}
		else
			++at;
		if (status == 0xFF)
		{
			runningStatus = 0;
			if (at >= end)
				return "meta event without a type";
			const uint8_t type = data[at++];
			uint32_t length = 0;
			if (!readVlq (data, end, at, length) || length > end - at)
				return "meta event longer than its track";
			if (type == 0x2F)
			{
				if (length != 0)
					return "bad end of track";
				ended = true;
			}
			if (type == 0x51 && (length != 3 || bigEndian (data + at, 3) == 0))
				return "bad tempo";
			// The length test comes first, so both bytes exist when they are read. The second is a
			// power of two, at most 6 for a 1/64 note.
			if (type == 0x58 && (length != 4 || data[at] == 0 || data[at + 1] > 6))
				return "bad time signature";
			at += length;
		}
		else if (status == 0xF7)
			return "system exclusive continuation (F7) events are not supported";
		else if (status == 0xF0)
		{
			runningStatus = 0;
			uint32_t length = 0;
			if (!readVlq (data, end, at, length) || length > end - at)
				return "system exclusive longer than its track";
			at += length;
		}
		else if (status >= 0xF0)
			return "system message inside a track";
		else
		{
			runningStatus = status;
			// Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other
			// channel messages two.
			const size_t dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
			if (dataBytes > end - at)
				return "channel message longer than its track";
			for (size_t i = 0; i < dataBytes; ++i)
				if (data[at + i] & 0x80)
					return "status byte where data belongs";
			at += dataBytes;
		}
	}
	return ended ? std::string () : "track without an end";
}

} // namespace

std::string checkMidiFile (const uint8_t* data, size_t size)
{
	if (!data || size < 14 || std::memcmp (data, "MThd", 4) != 0)
		return "no MThd header";
	const uint32_t headerLength = bigEndian (data + 4, 4);
	if (headerLength < 6 || headerLength > size - 8)
		return "bad header length";
	const uint32_t format = bigEndian (data + 8, 2);
	const uint32_t tracks = bigEndian (data + 10, 2);
	const uint32_t division = bigEndian (data + 12, 2);
	if (format > 2 || tracks == 0 || (format == 0 && tracks != 1))
		return "bad format or track count";
	if (format == 2)
		return "format 2 (independent sequences) is not supported";
	if (division == 0 || (division & 0x8000))
		return "time code (SMPTE) timing is not supported";
	size_t at = 8 + headerLength;
	uint32_t found = 0;
	while (at < size)
	{
		if (size - at < 8)
			return "truncated chunk";
		const uint32_t length = bigEndian (data + at + 4, 4);
		if (length > size - at - 8)
			return "chunk longer than the file";
		// Chunks of other types are stepped over by their length and do not count as tracks.
		if (std::memcmp (data + at, "MTrk", 4) == 0)
		{
			const std::string problem = checkTrack (data, at + 8, at + 8 + length);
			if (!problem.empty ())
				return problem;
			++found;
		}
		at += 8 + length;
	}
	if (found != tracks)
		return "the header's track count does not match the tracks";
	return {};
}

} // namespace tool
