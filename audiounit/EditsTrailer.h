// What the user did while the rack's unit was away (values set, programs
// chosen), saved after the state's archive so that a project saved then
// reopens with it. Readers of the state ignore what follows the archive, so
// a state with edits still gives an earlier build the rack's state it held.
//
//   "OEDT"   4 bytes
//   count    32-bit little-endian, at most kMaxEdits
//   count x  { id: 32-bit little-endian; value: 64-bit IEEE little-endian }, in the order made
//
// An id of 1 to 32 is a rack parameter at a normalized value (0 to 1); the
// program parameter's id (4000) is a program chosen, its value the preset's
// number; the bypass's (4001), last, is the plug-in bypassed (1) when saved.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavok {

struct AwayEdit
{
	Steinberg::Vst::ParamID id = 0;
	double value = 0;
	bool operator== (const AwayEdit& other) const { return id == other.id && value == other.value; }
};

/** A program and every rack parameter, once each, and the bypass. */
inline constexpr size_t kMaxEdits = 34;
inline constexpr size_t kEditsHeaderSize = 8;
inline constexpr size_t kEditSize = 12;

/** The trailer for `edits` (empty for none). */
std::vector<uint8_t> encodeEdits (const std::vector<AwayEdit>& edits);
/** The count a trailer's header announces, or nothing when these 8 bytes start none. */
std::optional<size_t> editsCount (const uint8_t* header);
/** The edits of `count` records; nothing when one is no edit of this plug-in. */
std::optional<std::vector<AwayEdit>> decodeEdits (const uint8_t* records, size_t count);

} // namespace tavok
