// Asking for the rack's audio unit, taking it in, and wiring it for rendering
// whenever it exists and processing is active, in whichever order they come.
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/LogLines.h"

#include "audiounit/BridgeMutex.h"
#include "audiounit/ClassPresets.h"
#include "audiounit/RackComponent.h"
#include "processor/SelfReference.h"

#include "OstrelPlatform/Foundation/NSLog.h"
#include "OstrelPlatform/Foundation/NSNotificationCenter.h"

#include "pluginterfaces/vst/vstspeaker.h"


namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

void OstrelVST3BridgeProcessor::requestAudioUnit ()
{
	uint64_t request = 0;
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		request = presence.request ();
		if (!request)
			return;
	}
	// The self-reference keeps this processor alive until the unit's view
	// controller has been delivered, or a failed instantiation reported.
	SelfReference::take (this);
	// One in a gone unit's place that does not come is given up, and the
	// ladder goes on (a first one may take as long as the system likes).
	if (presence.comebackUnderWay ())
	{
		std::shared_ptr<ProcessorLink> processorLink = link;
		presence.boundRequest ([processorLink, request] {
			if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
			{
				processor->comeback.timedOut (request);
				processor->release ();
			}
		});
	}
	platform::AUAudioUnit::instantiateWithComponentDescription (
	    rackComponentDescription (isFX, is16ch), 0,
	    [this, request] (platform::AUAudioUnit* unit, platform::NSError*) { audioUnitArrived (request, unit); });
}

void OstrelVST3BridgeProcessor::audioUnitArrived (uint64_t request, platform::AUAudioUnit* unit)
{
	platform::NSLog (logline::kUnitArrived, static_cast<void*> (unit));
	if (!unit)
	{
		bool current = false;
		{
			std::lock_guard<std::mutex> lock (bridgeMutex);
			current = presence.arrived (request, nullptr);
		}
		if (current)
			comeback.noneCame ();
		SelfReference::drop (this);
		return;
	}
	// From here the self-reference is held by this handler and by the
	// view-controller request; it goes with the last of them, so never
	// before the handler's end. Without even that much memory, the
	// handler's end releases it.
	std::shared_ptr<SelfReference> selfReference;
	try
	{
		selfReference = std::make_shared<SelfReference> (this);
	}
	catch (...)
	{
	}
	// Each step runs even when one before it failed (out of memory): a unit
	// left half taken in would have no observer, no state or no view
	// controller, and nothing would end the self-reference.
	auto step = [] (const char* what, auto&& run) {
		try
		{
			run ();
			return true;
		}
		catch (...)
		{
			platform::NSLog (logline::kTakeInFailed, what);
			return false;
		}
	};
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		// A request given up meanwhile: its unit is not taken (another is asked for).
		if (!presence.arrived (request, unit))
		{
			if (!selfReference)
				SelfReference::drop (this);
			return;
		}
		step ("latency observer", [this, unit] { latency.observe (unit); });
		step ("invalidation observer", [this, unit] { comeback.observe (unit); });
		if (presence.processing)
			step ("render wiring", [this] { InitializeInternal (); });
		step ("bypass", [this, unit] { attributes.tellBypass (unit); });
		step ("MPE", [this, unit] { attributes.noteMPE (unit); });
		// The track's name, on the main thread.
		if (attributes.named ())
			step ("context name", [this] { attributes.tellContextName (); });
		step ("automation observer", [this, unit] { rackValues.observe (unit); });
		// What was done to the unit before is history: from here the unit's
		// own state, then what it takes.
		presence.editsSinceState.take ();
		// A state the rack could not take stays pending: the host saves it
		// again as it came, and the next restore replaces it.
		if (presence.pendingState () && step ("pending state", [this, unit] { unit->setFullState (presence.pendingState ()); }))
		{
			presence.rememberState (presence.pendingState (), presence.pendingArchive ());
			presence.dropPending ();
		}
		// What was done while it was on its way came after any restore (a
		// restore replaces it): values set and programs chosen, in order.
		step ("edits while away", [this, unit] { rackValues.giveEditsWhileAway (unit); });
		step ("parameter values", [this, unit] { rackValues.changed (unit); });
		step ("factory presets", [this, unit] {
			platform::StrongRef<platform::NSArray> presets = unit->factoryPresets ();
			rememberClassFactoryPresets (isFX, is16ch, presets.get ());
			std::lock_guard<std::mutex> controllerLock (controllerMutex);
			// Hosts read the parameter list once (Ardour 7 builds its controls
			// from it): a list they have read stays as it is.
			if (readiness.programs == RackReadiness::Programs::none && presets && presets->count () > 0)
				platform::NSLog (logline::kPresetsTooLate);
		});
		if (selfReference)
			step ("view controller request", [this, &selfReference] { editorLink.requestViewController (selfReference); });
	}
	if (!selfReference)
		SelfReference::drop (this);
}

void OstrelVST3BridgeProcessor::InitializeInternal ()
{
	platform::AUAudioUnit* unit = presence.unit ();
	// The audio thread leaves the unit first: hosts rewire while their
	// process thread is still in process (Ardour 7 deactivates and activates
	// on a latency notice without stopping it), and the host blocks replaced
	// below are the ones the unit calls while it renders.
	renderBridge.blocks ().withdraw ();
	// A host may activate twice in a row (the API allows it; no host seen
	// doing so yet): it would find the unit allocated, and formats change,
	// and blocks are fetched, only while it is not.
	if (unit->renderResourcesAllocated ())
		unit->deallocateRenderResources ();
	unit->setTransportStateBlock (platform::makeBlock<platform::BOOL (platform::AUHostTransportStateFlags*, double*, double*, double*)> (
	    [bridge = &renderBridge] (platform::AUHostTransportStateFlags* flags, double* position, double* cycleStart, double* cycleEnd) {
		    return bridge->timeline ().transportState (flags, position, cycleStart, cycleEnd);
	    }));
	unit->setMusicalContextBlock (platform::makeBlock<platform::BOOL (double*, double*, platform::NSInteger*, double*, platform::NSInteger*, double*)> (
	    [bridge = &renderBridge] (double* tempo, double* numerator, platform::NSInteger* denominator, double* beat,
	                              platform::NSInteger* offsetToNextBeat, double* downbeat) {
		    return bridge->timeline ().musicalContext (tempo, numerator, denominator, beat, offsetToNextBeat, downbeat);
	    }));
	unit->setMIDIOutputEventBlock (platform::makeBlock<platform::OSStatus (platform::AUEventSampleTime, platform::UInt8, platform::NSInteger, const platform::UInt8*)> (
	    [bridge = &renderBridge] (platform::AUEventSampleTime time, platform::UInt8, platform::NSInteger length, const platform::UInt8* bytes) {
		    return bridge->midiOutput (time, length, bytes);
	    }));
	unit->setMaximumFramesToRender (static_cast<platform::AUAudioFrameCount> (processSetup.maxSamplesPerBlock));

	const platform::AudioStreamBasicDescription description = renderFormat (processSetup.sampleRate);
	platform::StrongRef<platform::AVAudioFormat> format = platform::AVAudioFormat::initWithStreamDescription (&description);

	// One error variable for the three steps, as each step only ever sets it.
	platform::StrongRef<platform::NSError> error;
	auto keepError = [&error] (platform::NSError* newError) {
		if (newError)
			error = platform::StrongRef<platform::NSError>::adopt (newError);
	};
	// Every bus in the host's format and enabled: a bus left at the unit's
	// own rate would play at the wrong pitch, or keep the unit from allocating.
	auto formatBusses = [&] (platform::AUAudioUnitBusArray* busses) {
		for (platform::NSUInteger i = 0; busses && i < busses->count (); ++i)
			if (platform::AUAudioUnitBus* bus = busses->objectAtIndexedSubscript (i))
			{
				platform::NSError* stepError = nullptr;
				bus->setFormat (format.get (), &stepError);
				keepError (stepError);
				bus->setEnabled (true);
			}
	};
	if (isFX)
	{
		formatBusses (unit->inputBusses ());
		platform::NSLog (logline::kInputBusesFormatted, static_cast<const platform::NSObject*> (error.get ()));
	}
	formatBusses (unit->outputBusses ());
	platform::NSLog (logline::kOutputBusesFormatted, static_cast<const platform::NSObject*> (error.get ()));
	// The three blocks are fetched before the unit allocates: the system
	// connects blocks fetched afterwards to nothing.
	auto blocks = std::make_unique<RenderBlocks> ();
	blocks->generation = presence.generation ();
	blocks->renderBlock = unit->renderBlock ();
	blocks->scheduleParameterBlock = unit->scheduleParameterBlock ();
	blocks->scheduleMIDIEventBlock = unit->scheduleMIDIEventBlock ();
	unit->setRenderingOffline (processSetup.processMode == kOffline);
	platform::NSError* allocateError = nullptr;
	unit->allocateRenderResourcesAndReturnError (&allocateError);
	keepError (allocateError);
	// The latency a unit reports holds for the resources it allocated.
	latency.wired (unit, processSetup.sampleRate);
	platform::NSLog (logline::kRenderResourcesAllocated, static_cast<const platform::NSObject*> (error.get ()));

	blocks->scratchFrames = static_cast<platform::AUAudioFrameCount> (processSetup.maxSamplesPerBlock > 0 ? processSetup.maxSamplesPerBlock : 0);
	blocks->scratch.assign (2 * static_cast<size_t> (blocks->scratchFrames), 0.f);
	blocks->sampleRate = processSetup.sampleRate;
	blocks->mpe = unit->supportsMPE ();
	if (isFX)
		blocks->bypassDelay = std::make_unique<BypassDelay> (2 * stereoBusCount (), latency.samples (), processSetup.maxSamplesPerBlock);
	blocks->sysExIn.assign (RenderBlocks::kSysExBytes, 0);
	blocks->sysExOut.assign (RenderBlocks::kSysExBytes, 0);
	renderBridge.blocks ().publish (std::move (blocks));
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::setupProcessing (ProcessSetup& setup)
{
	if (SingleComponentEffect::setupProcessing (setup) != kResultOk)
		return kResultFalse;
	platform::NSLog (logline::kSetupProcessing);
	return kResultOk;
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::setActive (TBool state)
{
	renderBridge.threads ().noteControl ();
	takeInWhatTheAudioThreadSaw ();
	SpeakerArrangement arrangement = 0;
	if (getBusArrangement (kOutput, 0, arrangement) != kResultOk || SpeakerArr::getChannelCount (arrangement) == 0)
		return kResultFalse;
	tresult result = kResultOk;
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		platform::NSLog (logline::kSetActive, static_cast<int> (state), processSetup.sampleRate, processSetup.maxSamplesPerBlock);
		if (state)
		{
			try
			{
				if (platform::AUAudioUnit* unit = presence.unit ())
				{
					InitializeInternal ();
					// Values a host sent while no unit was wired (process calls before activation).
					if (rackValues.giveEditsWhileAway (unit))
						rackValues.changed (unit);
				}
				presence.processing = true;
			}
			catch (...)
			{
				result = kOutOfMemory;
			}
		}
		else
		{
			// No render once the resources are gone, even from a host that
			// goes on calling process.
			renderBridge.blocks ().withdraw ();
			if (platform::AUAudioUnit* unit = presence.unit ())
				unit->deallocateRenderResources ();
			presence.processing = false;
		}
		if (result == kResultOk)
			result = SingleComponentEffect::setActive (state);
	}
	// Nothing is told to the host from here: Ardour 7 answers
	// restartComponent (kLatencyChanged) with setActive inside the call, and
	// would re-enter this one. Notices wait for the main queue or the host's
	// next restore or save.
	return result;
}

} // namespace tavok

namespace tavok {

OstrelVST3BridgeProcessor::WithdrawnFromUnit OstrelVST3BridgeProcessor::withdrawFromAudioUnit ()
{
	WithdrawnFromUnit withdrawn;
	platform::AUAudioUnit* audioUnit = presence.unit ();
	if (!audioUnit)
		return withdrawn;
	rackValues.withdraw (audioUnit);
	withdrawn.invalidationObserver = comeback.withdraw ();
	withdrawn.latencyObservation = latency.withdraw ();
	audioUnit->setTransportStateBlock (nullptr);
	audioUnit->setMusicalContextBlock (nullptr);
	audioUnit->setMIDIOutputEventBlock (nullptr);
	return withdrawn;
}

void OstrelVST3BridgeProcessor::WithdrawnFromUnit::remove ()
{
	if (invalidationObserver)
		platform::NSNotificationCenter::defaultCenter ().removeObserver (invalidationObserver.get ());
	invalidationObserver = nullptr;
	if (latencyObservation)
		latencyObservation->invalidate ();
	latencyObservation = nullptr;
}

} // namespace tavok
