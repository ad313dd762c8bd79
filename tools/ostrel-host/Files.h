// Reading the files a user names, with messages in the tool's own words.
#pragma once

#include "pluginterfaces/vst/ivstcomponent.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

/** A library's message as part of a sentence: no capital, no full stop. */
std::string asPartOfSentence (std::string message);

/** The C library's text for `error`, as part of a sentence ("no such file or directory"). */
std::string systemError (int error);

/** Throws host::HostError unless `path` names a file that can be read;
    `what` names it in the message ("MIDI file"). */
void checkReadable (const std::string& path, const std::string& what);

/** The whole file; throws host::HostError for what cannot be read and for a
    file larger than `limit` bytes. */
std::vector<uint8_t> readWholeFile (const std::string& path, const std::string& what, size_t limit);

/** Hands the component the state saved in `path` (at most 2 GiB: a length
    and an archive; real racks' are far smaller). Throws host::HostError
    when it cannot be read or the component refuses it. */
void restoreStateFile (Steinberg::Vst::IComponent& component, const std::string& path);

} // namespace tool
