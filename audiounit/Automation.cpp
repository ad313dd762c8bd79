// Parameter changes made in the rack's own view become host automation.
#include "processor/OstrelVST3BridgeProcessor.h"

#include "parameters/ParameterIds.h"

#include "OstrelPlatform/Foundation/NSThread.h"

#include "OstrelPlatform/dispatch/dispatch.h"

#include <cmath>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The event type the rack uses for a change made in its own view.
constexpr platform::AUParameterAutomationEventType kRackEditEventType = 999;

/** One change the rack's view made, on the main queue, for a processor that may be gone by then. */
void runAutomationStep (ProcessorLink& link, ParamID id, float value)
{
	OstrelVST3BridgeProcessor* processor = link.acquire ();
	if (!processor)
		return;
	// The host was told of rack parameters only, and takes normalized values only.
	processor->noteRackEdit (id, std::fmin (1.0, std::fmax (0.0, static_cast<double> (value))));
	processor->release ();
}

/** The rack's values of its parameters 1 to 32 (atomic reads; any thread). */
HostOutbox::RackValues rackValuesOf (platform::AUAudioUnit* unit)
{
	HostOutbox::RackValues values;
	values.fill (std::nanf (""));
	platform::AUParameterTree* tree = unit ? unit->parameterTree () : nullptr;
	for (size_t i = 0; tree && i < values.size (); ++i)
		if (platform::AUParameter* parameter = tree->parameterWithAddress (static_cast<platform::AUParameterAddress> (kFirstRackParameterId + i)))
			values[i] = parameter->value ();
	return values;
}

} // namespace

void OstrelVST3BridgeProcessor::noteRackEdit (ParamID id, double normalized)
{
	hostOutbox.postEdit (id, normalized);
	// The main queue is the host's UI thread on the real platform; here it
	// is only while a host's run loop drives it. Otherwise the edit waits
	// for the host's next call on its own thread.
	if (platform::NSThread::isMainThread ())
		deliverToHost ();
}

void OstrelVST3BridgeProcessor::noteRackValuesChanged (platform::AUAudioUnit* unit)
{
	hostOutbox.postRackValues (rackValuesOf (unit));
	std::shared_ptr<ProcessorLink> processorLink = link;
	platform::dispatch_async (platform::dispatch_get_main_queue (), [processorLink] {
		if (!platform::NSThread::isMainThread ())
			return;
		if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
		{
			processor->deliverToHost ();
			processor->release ();
		}
	});
}

void OstrelVST3BridgeProcessor::deliverToHost ()
{
	if (!hostOutbox.claim ())
		return;
	HostOutbox::Notice notice;
	while (hostOutbox.next (notice))
	{
		if (notice.kind == HostOutbox::Notice::Kind::edit)
			applyRackEdit (notice.id, notice.value);
		else
			applyRackParameterValues (notice.values);
	}
}

void OstrelVST3BridgeProcessor::applyRackEdit (ParamID id, double normalized)
{
	IPtr<IComponentHandler> handler;
	{
		std::lock_guard<std::mutex> lock (controllerMutex);
		if (!initialized)
			return;
		handler = componentHandler;
	}
	if (handler)
		handler->beginEdit (id);
	{
		std::lock_guard<std::mutex> lock (controllerMutex);
		Parameter* parameter = initialized ? getParameterObject (id) : nullptr;
		if (parameter)
			parameter->setNormalized (normalized);
	}
	if (handler)
	{
		handler->performEdit (id, normalized);
		handler->endEdit (id);
	}
}

void OstrelVST3BridgeProcessor::applyRackParameterValues (const HostOutbox::RackValues& values)
{
	IPtr<IComponentHandler> handler;
	{
		std::lock_guard<std::mutex> lock (controllerMutex);
		if (!initialized)
			return;
		for (size_t i = 0; i < values.size (); ++i)
		{
			Parameter* parameter = getParameterObject (static_cast<ParamID> (kFirstRackParameterId + i));
			if (parameter && std::isfinite (values[i]))
				parameter->setNormalized (static_cast<double> (values[i]) / 100.0);
		}
		handler = componentHandler;
	}
	if (handler)
		handler->restartComponent (kParamValuesChanged);
}

OstrelVST3BridgeProcessor* ProcessorLink::acquire ()
{
	std::lock_guard<std::mutex> lock (mutex);
	if (processor)
		processor->addRef ();
	return processor;
}

void OstrelVST3BridgeProcessor::observeAutomation (platform::AUAudioUnit* unit)
{
	platform::AUParameterTree* tree = unit->parameterTree ();
	if (!tree)
		return;
	// The observer stays registered for the life of the unit, which may
	// outlive this processor; it holds the link, never the processor.
	std::shared_ptr<ProcessorLink> processorLink = link;
	automationToken = tree->tokenByAddingParameterAutomationObserver (
	    platform::makeBlock<void (platform::NSInteger, const platform::AUParameterAutomationEvent*)> (
	        [processorLink] (platform::NSInteger count, const platform::AUParameterAutomationEvent* events) {
		        for (platform::NSInteger i = 0; i < count; ++i)
		        {
			        const platform::AUParameterAutomationEvent& event = events[i];
			        if (event.eventType != kRackEditEventType)
				        continue;
			        const auto id = static_cast<ParamID> (event.address & 0xFFFFFFFFu);
			        const auto value = static_cast<float> (static_cast<double> (event.value) / 100.0);
			        if (!isRackParameterId (id) || !std::isfinite (value))
				        continue;
			        platform::dispatch_async (platform::dispatch_get_main_queue (),
			                        [processorLink, id, value] { runAutomationStep (*processorLink, id, value); });
		        }
	        }));
}

} // namespace tavok
