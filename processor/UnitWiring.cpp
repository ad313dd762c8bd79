#include "processor/UnitWiring.h"
#include "processor/LogLines.h"

#include "audiounit/BridgeMutex.h"
#include "audiounit/ClassPresets.h"
#include "audiounit/RackComponent.h"
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/ProcessorLink.h"
#include "processor/SelfReference.h"

#include "OstrelPlatform/Foundation/NSLog.h"
#include "OstrelPlatform/Foundation/NSNotificationCenter.h"

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

void UnitWiring::request ()
{
	uint64_t request = 0;
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		request = processor.presence.request ();
		if (!request)
			return;
	}
	// The self-reference keeps this processor alive until the unit's view
	// controller has been delivered, or a failed instantiation reported.
	SelfReference::take (&processor);
	// One in a gone unit's place that does not come is given up, and the
	// ladder goes on (a first one may take as long as the system likes).
	if (processor.presence.comebackUnderWay ())
	{
		std::shared_ptr<ProcessorLink> processorLink = processor.link;
		processor.presence.boundRequest ([processorLink, request] {
			if (OstrelVST3BridgeProcessor* owner = processorLink->acquire ())
			{
				owner->comeback.timedOut (request);
				owner->release ();
			}
		});
	}
	platform::AUAudioUnit::instantiateWithComponentDescription (
	    rackComponentDescription (processor.isFX, processor.is16ch), 0,
	    [this, request] (platform::AUAudioUnit* unit, platform::NSError*) { arrived (request, unit); });
}

void UnitWiring::arrived (uint64_t request, platform::AUAudioUnit* unit)
{
	platform::NSLog (logline::kUnitArrived, static_cast<void*> (unit));
	if (!unit)
	{
		bool current = false;
		{
			std::lock_guard<std::mutex> lock (bridgeMutex);
			current = processor.presence.arrived (request, nullptr);
		}
		if (current)
			processor.comeback.noneCame ();
		SelfReference::drop (&processor);
		return;
	}
	// From here the self-reference is held by this handler and by the
	// view-controller request; it goes with the last of them, so never
	// before the handler's end. Without even that much memory, the
	// handler's end releases it.
	std::shared_ptr<SelfReference> selfReference;
	try
	{
		selfReference = std::make_shared<SelfReference> (&processor);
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
		if (!processor.presence.arrived (request, unit))
		{
			if (!selfReference)
				SelfReference::drop (&processor);
			return;
		}
		step ("latency observer", [this, unit] { processor.latency.observe (unit); });
		step ("invalidation observer", [this, unit] { processor.comeback.observe (unit); });
		if (processor.presence.processing)
			step ("render wiring", [this] { wire (); });
		step ("bypass", [this, unit] { processor.attributes.tellBypass (unit); });
		step ("MPE", [this, unit] { processor.attributes.noteMPE (unit); });
		// The track's name, on the main thread.
		if (processor.attributes.named ())
			step ("context name", [this] { processor.attributes.tellContextName (); });
		step ("automation observer", [this, unit] { processor.rackValues.observe (unit); });
		// What was done to the unit before is history: from here the unit's
		// own state, then what it takes.
		processor.presence.editsSinceState.take ();
		// A state the rack could not take stays pending: the host saves it
		// again as it came, and the next restore replaces it.
		if (processor.presence.pendingState () && step ("pending state", [this, unit] { unit->setFullState (processor.presence.pendingState ()); }))
		{
			processor.presence.rememberState (processor.presence.pendingState (), processor.presence.pendingArchive ());
			processor.presence.dropPending ();
		}
		// What was done while it was on its way came after any restore (a
		// restore replaces it): values set and programs chosen, in order.
		step ("edits while away", [this, unit] { processor.rackValues.giveEditsWhileAway (unit); });
		step ("parameter values", [this, unit] { processor.rackValues.changed (unit); });
		step ("factory presets", [this, unit] {
			platform::StrongRef<platform::NSArray> presets = unit->factoryPresets ();
			rememberClassFactoryPresets (processor.isFX, processor.is16ch, presets.get ());
			std::lock_guard<std::mutex> controllerLock (processor.controllerMutex);
			// Hosts read the parameter list once (Ardour 7 builds its controls
			// from it): a list they have read stays as it is.
			if (processor.readiness.programs == RackReadiness::Programs::none && presets && presets->count () > 0)
				platform::NSLog (logline::kPresetsTooLate);
		});
		if (selfReference)
			step ("view controller request", [this, &selfReference] { processor.editorLink.requestViewController (selfReference); });
	}
	if (!selfReference)
		SelfReference::drop (&processor);
}

void UnitWiring::wire ()
{
	platform::AUAudioUnit* unit = processor.presence.unit ();
	// The audio thread leaves the unit first: hosts rewire while their
	// process thread is still in process (Ardour 7 deactivates and activates
	// on a latency notice without stopping it), and the host blocks replaced
	// below are the ones the unit calls while it renders.
	processor.renderBridge.blocks ().withdraw ();
	// A host may activate twice in a row (the API allows it; no host seen
	// doing so yet): it would find the unit allocated, and formats change,
	// and blocks are fetched, only while it is not.
	if (unit->renderResourcesAllocated ())
		unit->deallocateRenderResources ();
	unit->setTransportStateBlock (platform::makeBlock<platform::BOOL (platform::AUHostTransportStateFlags*, double*, double*, double*)> (
	    [bridge = &processor.renderBridge] (platform::AUHostTransportStateFlags* flags, double* position, double* cycleStart, double* cycleEnd) {
		    return bridge->timeline ().transportState (flags, position, cycleStart, cycleEnd);
	    }));
	unit->setMusicalContextBlock (platform::makeBlock<platform::BOOL (double*, double*, platform::NSInteger*, double*, platform::NSInteger*, double*)> (
	    [bridge = &processor.renderBridge] (double* tempo, double* numerator, platform::NSInteger* denominator, double* beat,
	                              platform::NSInteger* offsetToNextBeat, double* downbeat) {
		    return bridge->timeline ().musicalContext (tempo, numerator, denominator, beat, offsetToNextBeat, downbeat);
	    }));
	unit->setMIDIOutputEventBlock (platform::makeBlock<platform::OSStatus (platform::AUEventSampleTime, platform::UInt8, platform::NSInteger, const platform::UInt8*)> (
	    [bridge = &processor.renderBridge] (platform::AUEventSampleTime time, platform::UInt8, platform::NSInteger length, const platform::UInt8* bytes) {
		    return bridge->midiOutput (time, length, bytes);
	    }));
	unit->setMaximumFramesToRender (static_cast<platform::AUAudioFrameCount> (processor.processSetup.maxSamplesPerBlock));

	const platform::AudioStreamBasicDescription description = renderFormat (processor.processSetup.sampleRate);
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
	if (processor.isFX)
	{
		formatBusses (unit->inputBusses ());
		platform::NSLog (logline::kInputBusesFormatted, static_cast<const platform::NSObject*> (error.get ()));
	}
	formatBusses (unit->outputBusses ());
	platform::NSLog (logline::kOutputBusesFormatted, static_cast<const platform::NSObject*> (error.get ()));
	// The three blocks are fetched before the unit allocates: the system
	// connects blocks fetched afterwards to nothing.
	auto blocks = std::make_unique<RenderBlocks> ();
	blocks->generation = processor.presence.generation ();
	blocks->renderBlock = unit->renderBlock ();
	blocks->scheduleParameterBlock = unit->scheduleParameterBlock ();
	blocks->scheduleMIDIEventBlock = unit->scheduleMIDIEventBlock ();
	unit->setRenderingOffline (processor.processSetup.processMode == kOffline);
	platform::NSError* allocateError = nullptr;
	unit->allocateRenderResourcesAndReturnError (&allocateError);
	keepError (allocateError);
	// The latency a unit reports holds for the resources it allocated.
	processor.latency.wired (unit, processor.processSetup.sampleRate);
	platform::NSLog (logline::kRenderResourcesAllocated, static_cast<const platform::NSObject*> (error.get ()));

	blocks->scratchFrames = static_cast<platform::AUAudioFrameCount> (processor.processSetup.maxSamplesPerBlock > 0 ? processor.processSetup.maxSamplesPerBlock : 0);
	blocks->scratch.assign (2 * static_cast<size_t> (blocks->scratchFrames), 0.f);
	blocks->sampleRate = processor.processSetup.sampleRate;
	blocks->mpe = unit->supportsMPE ();
	if (processor.isFX)
		blocks->bypassDelay = std::make_unique<BypassDelay> (2 * processor.stereoBusCount (), processor.latency.samples (), processor.processSetup.maxSamplesPerBlock);
	blocks->sysExIn.assign (RenderBlocks::kSysExBytes, 0);
	blocks->sysExOut.assign (RenderBlocks::kSysExBytes, 0);
	processor.renderBridge.blocks ().publish (std::move (blocks));
}

UnitWiring::Withdrawn UnitWiring::withdraw ()
{
	Withdrawn withdrawn;
	platform::AUAudioUnit* audioUnit = processor.presence.unit ();
	if (!audioUnit)
		return withdrawn;
	processor.rackValues.withdraw (audioUnit);
	withdrawn.invalidationObserver = processor.comeback.withdraw ();
	withdrawn.latencyObservation = processor.latency.withdraw ();
	audioUnit->setTransportStateBlock (nullptr);
	audioUnit->setMusicalContextBlock (nullptr);
	audioUnit->setMIDIOutputEventBlock (nullptr);
	return withdrawn;
}

void UnitWiring::Withdrawn::remove ()
{
	if (invalidationObserver)
		platform::NSNotificationCenter::defaultCenter ().removeObserver (invalidationObserver.get ());
	invalidationObserver = nullptr;
	if (latencyObservation)
		latencyObservation->invalidate ();
	latencyObservation = nullptr;
}

} // namespace tavok
