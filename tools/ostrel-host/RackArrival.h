// Whether the plug-in's rack audio unit arrived before a render starts: a
// render without it is silent, and the user is warned.
#pragma once

#include <chrono>
#include <memory>

namespace host {
class Plugin;
}

namespace tool {

class RackArrival
{
public:
	/** Before the plug-in is created (Linux reads the platform's log from then on). */
	RackArrival ();
	~RackArrival ();
	RackArrival (const RackArrival&) = delete;
	RackArrival& operator= (const RackArrival&) = delete;

	/** After the plug-in is initialized (macOS listens, as a host, for the
	    "read every value again" the rack's values bring). */
	void watch (host::Plugin& plugin);
	/** Serves the main queue until the racks of `instances` plug-ins watched
	    arrived or `limit` passed; false when they did not all arrive. */
	bool wait (std::chrono::milliseconds limit, int instances = 1);

private:
	struct Signal;
	std::unique_ptr<Signal> signal;
};

} // namespace tool
