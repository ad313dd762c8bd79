// What the rack has to tell the host, held until the plug-in may call into
// the host (its component handler): at the end of setState and getState, or
// on the main thread (the host's run loop here). The controller's parameters
// already hold the rack's values; the host is told of them.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

#include <atomic>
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
			rackValues, // restartComponent (kParamValuesChanged): read every value again
			latency,    // restartComponent (kLatencyChanged)
			noteExpression, // restartComponent (kNoteExpressionChanged)
		};
		Kind kind;
		Steinberg::Vst::ParamID id = 0;
		double value = 0.0;
	};

	/** Any thread. Notices keep the order in which they were posted. */
	void postEdit (Steinberg::Vst::ParamID id, double normalized);
	void postRackValues ();
	/** Kept apart from the other notices: never collapsed, one for any number. */
	void postLatencyChanged ();
	void postNoteExpressionChanged ();

	/** Starts a delivery: false when there is nothing to deliver, or when a
	    delivery is already under way (a host that calls back into the
	    plug-in while it is being told). */
	bool claim ();
	/** The next notice of a claimed delivery; false, ending the delivery,
	    when none is left. */
	bool next (Notice& notice);

private:
	// While the host makes no call that may be answered, at most this many
	// notices are held; past it they become one "read every value again"
	// (the controller holds the current values, so none is lost).
	static constexpr size_t kMaxHeld = 4096;

	std::mutex mutex;
	std::deque<Notice> notices;
	bool delivering = false;
	std::atomic<bool> latencyChanged {false};
	std::atomic<bool> noteExpressionChanged {false};
};

} // namespace tavok
