// The state stream's bytes: a 32-bit little-endian length, then a keyed
// archive of the unit's state dictionary, then (where there are any) the
// edits made while no unit was here (audiounit/EditsTrailer.h). Readers of
// streams without the trailer get no edits; a trailer that does not decode
// is ignored, and said so, the state itself being whole.
#pragma once

#include "audiounit/EditsTrailer.h"

#include "OstrelPlatform/Foundation/NSData.h"

#include "pluginterfaces/base/ibstream.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace tavok {

// The stream's byte counts are signed 32-bit: larger archives cannot be written whole.
constexpr uint64_t kMaxArchiveLength = std::numeric_limits<Steinberg::int32>::max ();

/** Writes the archive's length, then the archive. */
bool writeArchive (Steinberg::IBStream* state, const platform::NSData& archive);
/** Reads exactly `length` bytes, growing the buffer only as bytes arrive. */
bool readArchive (Steinberg::IBStream& stream, Steinberg::uint32 length, std::vector<uint8_t>& bytes);
/** What follows the archive: the edits made while the unit was away, if any. */
bool writeEdits (Steinberg::IBStream* state, const std::vector<uint8_t>& edits);
/** The edits after the archive, if the stream holds any; none where it ends there. */
std::vector<AwayEdit> readEdits (Steinberg::IBStream& stream);

} // namespace tavok
