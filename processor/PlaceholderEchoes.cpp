/*
 * Keeps one atomic 64-bit word per rack parameter, so recording a read and testing a change need
 * no lock. reported packs the answered value and the count of process calls begun into the word,
 * and isEcho tests a change against both. Each word is complete in itself, so relaxed order is
 * enough.
 */
#include "processor/PlaceholderEchoes.h"

#include <cstring>

namespace tavok {

using namespace Steinberg::Vst;

namespace {

size_t slot (ParamID id)
{
	return static_cast<size_t> (id - kFirstRackParameterId);
}

uint32_t bitsOf (float value)
{
	uint32_t bits;
	std::memcpy (&bits, &value, sizeof bits);
	return bits;
}

// Tells a watched 0.0 read before the first call, otherwise all zero bits, from an empty slot.
constexpr uint64_t kWatched = uint64_t (1) << 63;

} // namespace

void PlaceholderEchoes::reported (ParamID id, double value, uint32_t processCalls, bool hostTold)
{
	if (!isRackParameterId (id))
		return;
	// The call count keeps 31 bits: a watch lasts one call, so wrapping is harmless.
	const uint32_t calls = processCalls & 0x7FFFFFFFu;
	// Narrowed here as in isEcho, so a host that keeps floats still matches bit for bit.
	const uint32_t bits = bitsOf (static_cast<float> (value));
	std::atomic<uint64_t>& watch = watches[slot (id)];
	const uint64_t word = watch.load (std::memory_order_relaxed);
	const bool sameWindow = (word & kWatched) && (static_cast<uint32_t> (word >> 32) & 0x7FFFFFFFu) == calls;
	if (sameWindow && (!hostTold || static_cast<uint32_t> (word) == bits))
		return;
	watch.store (kWatched | (uint64_t (calls) << 32) | bits, std::memory_order_relaxed);
}

void PlaceholderEchoes::forget (ParamID id)
{
	if (isRackParameterId (id))
		watches[slot (id)].store (0, std::memory_order_relaxed);
}

bool PlaceholderEchoes::isEcho (ParamID id, double value, uint32_t processCall) const
{
	if (!isRackParameterId (id))
		return false;
	const uint64_t word = watches[slot (id)].load (std::memory_order_relaxed);
	if (!(word & kWatched))
		return false;
	// Only the first process call after the read can carry its echo.
	const uint32_t readAfter = static_cast<uint32_t> (word >> 32) & 0x7FFFFFFFu;
	// A value read after 5 calls can match in call 6 alone.
	if (((readAfter + 1) & 0x7FFFFFFFu) != (processCall & 0x7FFFFFFFu))
		return false;
	return static_cast<uint32_t> (word) == bitsOf (static_cast<float> (value));
}

} // namespace tavok
