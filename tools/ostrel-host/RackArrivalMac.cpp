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

bool RackArrival::wait (std::chrono::milliseconds limit)
{
	return host::serveMainQueueUntil (
	    [this] {
		    for (const host::Edit& edit : signal->handler->edits ())
			    if (edit.kind == host::Edit::restart && (static_cast<int32> (edit.value) & Vst::kParamValuesChanged))
				    return true;
		    return false;
	    },
	    limit);
}

} // namespace tool
