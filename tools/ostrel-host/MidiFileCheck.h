// A strict structural check of a Standard MIDI File, made before libsmf sees
// it: libsmf asserts (ending the process) on some malformed files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tool {

/** Empty when `data` is a well-formed Standard MIDI File this tool plays;
    otherwise what is wrong with it. */
std::string checkMidiFile (const uint8_t* data, size_t size);

} // namespace tool
