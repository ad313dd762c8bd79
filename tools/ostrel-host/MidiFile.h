// Standard MIDI Files, read in one pass over their whole structure: what the
// file holds as timed channel messages and a tempo map.
#pragma once

#include "ostrel-host/Song.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tool {

/** The longest song the tool plays, in seconds: hours of audio at any rate
    the tool renders stay far inside what its frame counts and files hold. */
constexpr double kMaxSongSeconds = 24 * 3600;

/** Reads a format 0 or 1 file with a ticks-per-quarter division, as common
    readers do (running status across meta events, tempo changes in any
    track, no end-of-track event needed). Returns false with `problem` set
    to what is wrong for anything else. */
bool readMidiFile (const uint8_t* data, size_t size, Song& song, std::string& problem);

} // namespace tool
