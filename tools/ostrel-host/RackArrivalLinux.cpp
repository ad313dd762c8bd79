// On Linux the platform serves the main queue on its own thread, and may do
// so before the tool could give the plug-in a component handler: the
// platform's log says when an instantiation completed, and with what.
#include "ostrel-host/RackArrival.h"

#include "host/MainQueue.h"
#include "processor/LogLines.h"

#include "OstrelPlatform/LogCapture.h"

#include <string>

namespace tool {

struct RackArrival::Signal
{
	platform::LogCapture log;
};

RackArrival::RackArrival () : signal (std::make_unique<Signal> ()) {}

RackArrival::~RackArrival () = default;

void RackArrival::watch (host::Plugin&) {}

bool RackArrival::wait (std::chrono::milliseconds limit, int instances)
{
	return host::serveMainQueueUntil (
	    [this, instances] {
		    // The instantiations' completions, with the unit's address or without a unit.
		    int arrived = 0;
		    for (const std::string& line : signal->log.messages ())
			    arrived += line.rfind (tavok::logline::kUnitArrivedPrefix, 0) == 0 && line.find ("0x") != std::string::npos;
		    return arrived >= instances;
	    },
	    limit);
}

} // namespace tool
