// Rack-parameter values the host has set on the controller whose changes
// have not yet reached the rack. Hosts queue such a change for their next
// process call (Ardour 7 does); a save before that call (Ardour 7 saving
// right after a script set a value, or a host that is not processing) would write the rack's
// older value, and the project would reopen without the change. getState
// hands these values to the rack first.
#pragma once

#include "parameters/ParameterIds.h"

#include "pluginterfaces/vst/vsttypes.h"

#include <atomic>
#include <cstdint>

namespace tavok {

class HostChangesInFlight
{
public:
	/** Host thread: the host set `id` on the controller, deliberately (the rack's values were known). */
	void set (Steinberg::Vst::ParamID id)
	{
		if (isRackParameterId (id))
			bits.fetch_or (bit (id), std::memory_order_relaxed);
	}
	/** Audio thread: a change of `id` reached the rack. */
	void arrived (Steinberg::Vst::ParamID id)
	{
		if (isRackParameterId (id) && (bits.load (std::memory_order_relaxed) & bit (id)))
			bits.fetch_and (~bit (id), std::memory_order_relaxed);
	}
	/** The parameters still in flight (bit n for parameter n + 1), forgotten. */
	uint32_t take () { return bits.exchange (0, std::memory_order_relaxed); }

private:
	static uint32_t bit (Steinberg::Vst::ParamID id) { return uint32_t (1) << (id - kFirstRackParameterId); }

	std::atomic<uint32_t> bits {0};
};

} // namespace tavok
