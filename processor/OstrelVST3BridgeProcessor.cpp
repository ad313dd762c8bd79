#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/LogLines.h"

#include "audiounit/BridgeMutex.h"
#include "parameters/ParameterSet.h"
#include "parameters/Text.h"

#include "OstrelPlatform/Foundation/NSLog.h"

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

OstrelVST3BridgeProcessor::OstrelVST3BridgeProcessor (bool isFX, bool is16ch)
: isFX (isFX), is16ch (is16ch), link (std::make_shared<ProcessorLink> ())
{
	link->processor = this;
	// What the rack's transport and musical-context questions read; hosts that
	// honour this leave the rest unfilled (HostTimeline fills what they leave).
	processContextRequirements =
	    IProcessContextRequirements::kNeedSystemTime | IProcessContextRequirements::kNeedContinousTimeSamples |
	    IProcessContextRequirements::kNeedProjectTimeMusic | IProcessContextRequirements::kNeedBarPositionMusic |
	    IProcessContextRequirements::kNeedCycleMusic |
	    IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedTimeSignature |
	    IProcessContextRequirements::kNeedTransportState;
}

OstrelVST3BridgeProcessor::~OstrelVST3BridgeProcessor ()
{
	platform::NSLog (logline::kDestroy);
	presence.stop ();
	wiring.withdraw ().remove ();
	// The counted fields release what they hold as they go.
}

platform::StrongRef<platform::dispatch_source_s> OstrelVST3BridgeProcessor::makeMainQueueSource (void (*handle) (OstrelVST3BridgeProcessor&))
{
	platform::StrongRef<platform::dispatch_source_s> source = platform::dispatch_source_create_data_or (platform::dispatch_get_main_queue ());
	// The source may run once more after this processor is gone: it holds the link.
	std::shared_ptr<ProcessorLink> processorLink = link;
	platform::dispatch_source_set_event_handler (source.get (), [processorLink, handle] {
		const UnitPresence::MainQueueTask task;
		if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
		{
			handle (*processor);
			processor->release ();
		}
	});
	platform::dispatch_resume (source.get ());
	return source;
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::setProcessing (TBool /*state*/)
{
	// Nothing to start or stop: the rack renders whenever it is wired.
	return kResultOk;
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::process (ProcessData& data)
{
	return renderBridge.process (data);
}

uint32 PLUGIN_API OstrelVST3BridgeProcessor::release ()
{
	// The last reference and the link go together, so work still queued for
	// this processor (automation steps) finds the link empty, never a dying object.
	std::shared_ptr<ProcessorLink> keep = link;
	std::unique_lock<std::mutex> lock (keep->mutex);
	const int32 count = __atomic_sub_fetch (&refCount, 1, __ATOMIC_ACQ_REL);
	if (count == 0)
	{
		keep->processor = nullptr;
		lock.unlock ();
		refCount = -1000;
		delete this;
		return 0;
	}
	return static_cast<uint32> (count);
}


tresult PLUGIN_API OstrelVST3BridgeProcessor::queryInterface (const TUID iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	if (FUnknownPrivate::iidEqual (iid, IMidiMapping::iid))
	{
		addRef ();
		*obj = static_cast<IMidiMapping*> (this);
		return kResultOk;
	}
	if (FUnknownPrivate::iidEqual (iid, ChannelContext::IInfoListener::iid))
	{
		addRef ();
		*obj = static_cast<ChannelContext::IInfoListener*> (this);
		return kResultOk;
	}
	if (FUnknownPrivate::iidEqual (iid, INoteExpressionController::iid))
	{
		addRef ();
		*obj = static_cast<INoteExpressionController*> (this);
		return kResultOk;
	}
	if (FUnknownPrivate::iidEqual (iid, INoteExpressionPhysicalUIMapping::iid))
	{
		addRef ();
		*obj = static_cast<INoteExpressionPhysicalUIMapping*> (this);
		return kResultOk;
	}
	return SingleComponentEffect::queryInterface (iid, obj);
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::initialize (FUnknown* context)
{
	renderBridge.threads ().noteControl ();
	uiThread.store (std::this_thread::get_id ());
	{
		std::lock_guard<std::mutex> lock (controllerMutex);
		if (initialized)
			return kResultFalse;
		tresult result = SingleComponentEffect::initialize (context);
		if (result != kResultOk)
			return result;
		try
		{
			declareBuses ();
			registerParameters (parameters);
			programs.listen ();
			attributes.listen ();
		}
		catch (...)
		{
			// Out of memory: leave nothing half-declared behind.
			SingleComponentEffect::terminate ();
			return kOutOfMemory;
		}
		initialized = true;
		// The parameters start over from their defaults.
		readiness.values = RackReadiness::Values::placeholders;
		hostChangesInFlight.take ();
	}
	// A reload asks for a unit afresh, however many came and went before.
	presence.restartLadder ();
	bool wasGivenUp = false;
	// A unit kept across terminate has values the new parameters must show.
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		if (platform::AUAudioUnit* unit = presence.unit ())
			rackValues.changed (unit);
		wasGivenUp = presence.initialize ();
	}
	wiring.request ();
	if (wasGivenUp)
		editorLink.show (0);
	return kResultOk;
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::terminate ()
{
	std::lock_guard<std::mutex> lock (controllerMutex);
	initialized = false;
	readiness.programs = RackReadiness::Programs::undecided;
	readiness.presetList = nullptr;
	return SingleComponentEffect::terminate ();
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::setComponentHandler (IComponentHandler* handler)
{
	std::lock_guard<std::mutex> lock (controllerMutex);
	return SingleComponentEffect::setComponentHandler (handler);
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getMidiControllerAssignment (int32 /*busIndex*/,
                                                                           int16 channel,
                                                                           CtrlNumber midiControllerNumber,
                                                                           ParamID& id)
{
	// Every event input bus maps onto the same parameters.
	return midiControllerParameter (channel, midiControllerNumber, id) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::setChannelContextInfos (IAttributeList* list)
{
	if (!list)
		return kInvalidArgument;
	String128 name {};
	if (list->getString (ChannelContext::kChannelNameKey, name, sizeof (name)) != kResultTrue)
		return kResultFalse;
	attributes.trackNamed (toUTF8 (name, 128));
	return kResultTrue;
}

void OstrelVST3BridgeProcessor::takeInWhatTheAudioThreadSaw ()
{
	const RenderBridge::DroppedMIDI dropped = renderBridge.takeDroppedMIDI ();
	if (dropped.withoutEvent)
		platform::NSLog (logline::kMIDIWithoutEventDropped, static_cast<unsigned> (dropped.withoutEvent));
	if (dropped.sysExTooLong)
		platform::NSLog (logline::kSysExDropped, static_cast<unsigned> (dropped.sysExTooLong), static_cast<unsigned> (RenderBlocks::kSysExBytes));
	if (const uint64_t ended = renderBridge.takeEndedUnit ())
		comeback.wentAway (ended);
}

} // namespace tavok
