// Telling the host, where it may be called back: what the rack's values
// and the unit had to tell it, gathered in the outbox.
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/CallbackBarrier.h"

#include "OstrelPlatform/Foundation/NSThread.h"
#include "OstrelPlatform/dispatch/dispatch.h"

#include <thread>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

void OstrelVST3BridgeProcessor::deliverFromMainQueue (std::shared_ptr<ProcessorLink> processorLink)
{
	platform::dispatch_async (platform::dispatch_get_main_queue (), [processorLink] {
		// Here the platform's own thread runs the main queue while no host
		// lends its run loop: the host then hears at its next call.
		if (!platform::NSThread::isMainThread ())
			return;
		const UnitPresence::MainQueueTask task;
		if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
		{
			processor->deliverToHost ();
			processor->release ();
		}
	});
}

void OstrelVST3BridgeProcessor::deliverToHost ()
{
	// restartComponent "must be called in the UI-Thread context"; an autosave
	// thread calling getState (Ardour 7) is none, and a host in the middle
	// of reading or choosing the program must not be called back from it.
	if (CallbackBarrier::up ())
	{
		CallbackBarrier::owe (link);
		return;
	}
	if (!platform::NSThread::isMainThread () && std::this_thread::get_id () != uiThread.load ())
		return;
	if (!hostOutbox.claim ())
		return;
	HostOutbox::Notice notice;
	while (hostOutbox.next (notice))
	{
		IPtr<IComponentHandler> handler;
		{
			std::lock_guard<std::mutex> lock (controllerMutex);
			if (!initialized)
				continue;
			handler = componentHandler;
			if (notice.kind == HostOutbox::Notice::Kind::rackValues && readiness.values == RackReadiness::Values::rack)
				readiness.values = RackReadiness::Values::hostTold;
		}
		if (!handler)
			continue;
		if (notice.kind == HostOutbox::Notice::Kind::edit)
		{
			handler->beginEdit (notice.id);
			handler->performEdit (notice.id, notice.value);
			handler->endEdit (notice.id);
		}
		else if (notice.kind == HostOutbox::Notice::Kind::latency)
			handler->restartComponent (kLatencyChanged);
		else if (notice.kind == HostOutbox::Notice::Kind::noteExpression)
			handler->restartComponent (kNoteExpressionChanged);
		else
			handler->restartComponent (kParamValuesChanged);
	}
}

} // namespace tavok
