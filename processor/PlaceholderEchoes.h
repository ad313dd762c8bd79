// Rack-parameter values the controller answered that may not be the rack's:
// placeholders before the unit came, or values older than the rack's (an
// extension's tree learns a restore's values a moment later); and values a
// program chosen since has replaced, whose changes are still queued. Hosts send
// back what they read in their next process call (Ardour 7 after a restore:
// it reads every parameter and queues what changed as parameter changes);
// such an echo must not overwrite what the rack has. Anything else is the
// user's or automation's and goes through: a value sent in any later
// process call, another value, or one the host also set on the controller.
// Where the controller's answer was the rack's own, dropping its echo
// changes nothing.
#pragma once

#include "parameters/ParameterIds.h"

#include "pluginterfaces/vst/vsttypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace tavok {

class PlaceholderEchoes
{
public:
	/** The host read `value` of a rack parameter after `processCalls` calls
	    of process had begun. Of several reads before one process call the
	    first is watched (the stalest), unless the host, told of the rack's
	    values since, now reads another. */
	void reported (Steinberg::Vst::ParamID id, double value, uint32_t processCalls, bool hostTold);
	/** A program chosen after processCalls calls had begun replaced the
	    host's `value` of `id`, whose change the host queued before the choice:
	    that change, in the next process call, is dropped as an echo is. */
	void replaced (Steinberg::Vst::ParamID id, double value, uint32_t processCalls);
	/** What the host sends of `id` from now on is its own. */
	void forget (Steinberg::Vst::ParamID id);
	/** Audio thread, in the process call numbered `processCall` (counted from
	    1): whether a change of `id` to `value` only sends a placeholder back.
	    Here, to be inlined into the render bridge's loop over points. */
	bool isEcho (Steinberg::Vst::ParamID id, double value, uint32_t processCall) const
	{
		if (!isRackParameterId (id))
			return false;
		const uint64_t word = watches[slot (id)].load (std::memory_order_relaxed);
		if (!(word & kWatched))
			return false;
		// Only the first process call after the read can carry its echo.
		const uint32_t readAfter = static_cast<uint32_t> (word >> 32) & 0x7FFFFFFFu;
		if (((readAfter + 1) & 0x7FFFFFFFu) != (processCall & 0x7FFFFFFFu))
			return false;
		return static_cast<uint32_t> (word) == bitsOf (static_cast<float> (value));
	}

private:
	static constexpr uint64_t kWatched = uint64_t (1) << 63;
	static size_t slot (Steinberg::Vst::ParamID id) { return static_cast<size_t> (id - kFirstRackParameterId); }
	static uint32_t bitsOf (float value)
	{
		uint32_t bits;
		std::memcpy (&bits, &value, sizeof bits);
		return bits;
	}

	// Per parameter, one word: the placeholder as a float (hosts keep
	// parameter values as floats) and the process calls begun when it was
	// read. Zero where nothing is watched.
	std::array<std::atomic<uint64_t>, kRackParameterCount> watches {};
};

} // namespace tavok
