// On macOS the main queue is served only while the tool runs the main run
// loop, after it has given the plug-in a component handler: the rack's
// arrival reaches the handler as "read every value again".
#include "ostrel-host/RackArrival.h"

#include "host/ComponentHandler.h"
#include "host/MainQueue.h"
#include "host/Plugin.h"

namespace tool {

using namespace Steinberg;

struct RackArrival::Signal
{
	IPtr<host::ComponentHandler> handler = owned (new host::ComponentHandler);
};

RackArrival::RackArrival () : signal (std::make_unique<Signal> ()) {}

RackArrival::~RackArrival () = default;

void RackArrival::watch (host::Plugin& plugin)
{
	if (plugin.controller ())
		plugin.controller ()->setComponentHandler (signal->handler);
}

bool RackArrival::wait (std::chrono::milliseconds limit, int instances)
{
	return host::serveMainQueueUntil (
	    [this, instances] {
		    // Each arrival tells its plug-in's handler (here one for all of them) once.
		    int arrived = 0;
		    for (const host::Edit& edit : signal->handler->edits ())
			    arrived += edit.kind == host::Edit::restart && (static_cast<int32> (edit.value) & Vst::kParamValuesChanged);
		    return arrived >= instances;
	    },
	    limit);
}

} // namespace tool
