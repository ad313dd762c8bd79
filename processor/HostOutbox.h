// What the rack has to tell the host, held until a thread the host allows
// for its component handler (its UI thread) can deliver it.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

#include <array>
#include <cstddef>
#include <deque>
#include <mutex>

namespace tavok {

class HostOutbox
{
public:
	/** The rack's parameters 1 to 32 as the rack holds them (0 to 100); NaN where it has none. */
	using RackValues = std::array<float, 32>;

	struct Notice
	{
		enum class Kind
		{
			edit,       // beginEdit, performEdit, endEdit of one rack parameter
			rackValues, // the rack parameters take the rack's values; kParamValuesChanged
		};
		Kind kind;
		Steinberg::Vst::ParamID id = 0;
		double value = 0.0;
		RackValues values {};
	};

	/** Any thread. Notices keep the order in which they were posted. */
	void postEdit (Steinberg::Vst::ParamID id, double normalized);
	/** The values as they were when the rack took its unit or a state: what
	    the host reads from then on must agree with what it later sends back. */
	void postRackValues (const RackValues& values);

	/** Starts a delivery: false when there is nothing to deliver, or when a
	    delivery is already under way (a host that calls back into the
	    plug-in while it is being told). */
	bool claim ();
	/** The next notice of a claimed delivery; false, ending the delivery,
	    when none is left. */
	bool next (Notice& notice);

private:
	// While no host thread comes by, at most this many notices are held;
	// past it the oldest go (the rack keeps its values either way).
	static constexpr size_t kMaxHeld = 4096;

	std::mutex mutex;
	std::deque<Notice> notices;
	bool delivering = false;
};

} // namespace tavok
