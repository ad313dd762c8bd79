/*
 * Writes the per-parameter watch words that isEcho compares with the host's queued changes. Each
 * word packs the watched mark in bit 63, the call count in bits 32 to 62 and the value's float
 * bits in the low 32.
 */
#include "processor/PlaceholderEchoes.h"

namespace tavok {

using namespace Steinberg::Vst;

void PlaceholderEchoes::reported (ParamID id, double value, uint32_t processCalls, bool hostTold)
{
	if (!isRackParameterId (id))
		return;
	// The call count keeps 31 bits: a watch lasts one call, so wrapping is harmless.
	const uint32_t calls = processCalls & 0x7FFFFFFFu;
	const uint32_t bits = bitsOf (static_cast<float> (value));
	std::atomic<uint64_t>& watch = watches[slot (id)];
	const uint64_t word = watch.load (std::memory_order_relaxed);
	const bool sameWindow = (word & kWatched) && (static_cast<uint32_t> (word >> 32) & 0x7FFFFFFFu) == calls;
	// With 0.5 watched at count 7, a read of 0.6 at count 7 replaces it only if hostTold; at count
	// 8 it does either way.
	if (sameWindow && (!hostTold || static_cast<uint32_t> (word) == bits))
		return;
	watch.store (kWatched | (uint64_t (calls) << 32) | bits, std::memory_order_relaxed);
}

void PlaceholderEchoes::replaced (ParamID id, double value, uint32_t processCalls)
{
	if (isRackParameterId (id))
		watches[slot (id)].store (kWatched | (uint64_t (processCalls & 0x7FFFFFFFu) << 32) | bitsOf (static_cast<float> (value)),
		                          std::memory_order_relaxed);
}

void PlaceholderEchoes::forget (ParamID id)
{
	if (isRackParameterId (id))
		watches[slot (id)].store (0, std::memory_order_relaxed);
}

} // namespace tavok
