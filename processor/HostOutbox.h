// What the rack has to tell the host, held until a thread the host allows
// for its component handler (its UI thread) can deliver it.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

#include <cstddef>
#include <deque>
#include <mutex>

namespace tavok {

class HostOutbox
{
public:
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
	};

	/** Any thread. Notices keep the order in which they were posted. */
	void postEdit (Steinberg::Vst::ParamID id, double normalized);
	void postRackValues ();

	/** Starts a delivery: false when there is nothing to deliver, or when a
	    delivery is already under way (a host that calls back into the
	    plug-in while it is being told). */
	bool claim ();
	/** The next notice of a claimed delivery; false, ending the delivery,
	    when none is left. */
	bool next (Notice& notice);

private:
	// Edits held past this count, while no host thread comes by, give way
	// to one notice of the rack's values: nothing is lost of the values.
	static constexpr size_t kMaxHeld = 4096;

	std::mutex mutex;
	std::deque<Notice> notices;
	bool delivering = false;
};

} // namespace tavok
