/*
 * Packs edits into a little-endian byte trailer and reads them back. A reader takes the count from
 * editsCount first, then hands it to decodeEdits with the records behind the header. Neither gets
 * a buffer length, so the caller must have eight header bytes and count times twelve record bytes
 * readable.
 */
#include "audiounit/EditsTrailer.h"

#include "parameters/ParameterIds.h"

#include <cmath>
#include <cstring>

namespace tavok {

namespace {

constexpr uint8_t kMagic[4] = {'O', 'E', 'D', 'T'};

void putLE (std::vector<uint8_t>& out, uint64_t value, int bytes)
{
	for (int i = 0; i < bytes; ++i)
		out.push_back (static_cast<uint8_t> (value >> (8 * i)));
}

uint64_t getLE (const uint8_t* in, int bytes)
{
	uint64_t value = 0;
	for (int i = 0; i < bytes; ++i)
		value |= uint64_t (in[i]) << (8 * i);
	return value;
}

bool valid (const AwayEdit& edit)
{
	if (!std::isfinite (edit.value))
		return false;
	if (isRackParameterId (edit.id))
		return edit.value >= 0 && edit.value <= 1;
	// The bypass, off or on.
	if (edit.id == kBypassParameterId)
		return edit.value == 0 || edit.value == 1;
	// A preset's number: a whole number the unit gave.
	return edit.id == kProgramParameterId && edit.value >= 0 && edit.value <= 1e9 && edit.value == std::floor (edit.value);
}

} // namespace

std::vector<uint8_t> encodeEdits (const std::vector<AwayEdit>& edits)
{
	std::vector<uint8_t> out;
	if (edits.empty ())
		return out;
	out.assign (std::begin (kMagic), std::end (kMagic));
	putLE (out, edits.size (), 4);
	for (const AwayEdit& edit : edits)
	{
		uint64_t bits = 0;
		// The value travels as its bit pattern, so putLE fixes the byte order on any machine: 1.0
		// is 0x3FF0000000000000 and its record ends in F0 3F.
		std::memcpy (&bits, &edit.value, sizeof bits);
		putLE (out, edit.id, 4);
		putLE (out, bits, 8);
	}
	return out;
}

std::optional<size_t> editsCount (const uint8_t* header)
{
	if (std::memcmp (header, kMagic, sizeof kMagic) != 0)
		return std::nullopt;
	const auto count = static_cast<size_t> (getLE (header + 4, 4));
	// Zero is refused because encodeEdits writes no trailer at all for an empty list.
	if (count == 0 || count > kMaxEdits)
		return std::nullopt;
	return count;
}

std::optional<std::vector<AwayEdit>> decodeEdits (const uint8_t* records, size_t count)
{
	std::vector<AwayEdit> edits;
	for (size_t i = 0; i < count; ++i)
	{
		const uint8_t* record = records + i * kEditSize;
		AwayEdit edit;
		edit.id = static_cast<Steinberg::Vst::ParamID> (getLE (record, 4));
		const uint64_t bits = getLE (record + 4, 8);
		std::memcpy (&edit.value, &bits, sizeof bits);
		// One bad record discards the whole list, the edits already decoded included.
		if (!valid (edit))
			return std::nullopt;
		edits.push_back (edit);
	}
	return edits;
}

} // namespace tavok
