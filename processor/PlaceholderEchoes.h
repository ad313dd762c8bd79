// Rack-parameter values the controller answered before it knew the rack's.
// Hosts send back what they read (Ardour after a restore); such an echo of a
// placeholder must not overwrite what the rack has.
#pragma once

#include "parameters/ParameterIds.h"

#include "pluginterfaces/vst/vsttypes.h"

#include <array>
#include <atomic>

namespace tavok {

class PlaceholderEchoes
{
public:
	PlaceholderEchoes ();

	/** The host read `value` of a rack parameter while the controller did not know the rack's. */
	void reported (Steinberg::Vst::ParamID id, double value);
	/** The host has read the rack's own value of `id`: what it sends from now on is its own. */
	void forget (Steinberg::Vst::ParamID id);
	/** Audio thread: whether a change of `id` to `value` only sends a placeholder
	    back. Any other value ends the watch on `id`: the host has moved on. */
	bool isEcho (Steinberg::Vst::ParamID id, double value);

private:
	// Compared in single precision: hosts keep parameter values as floats.
	// NaN where nothing is watched.
	std::array<std::atomic<float>, kRackParameterCount> placeholders;
};

} // namespace tavok
