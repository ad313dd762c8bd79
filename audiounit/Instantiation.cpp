// Asking for the rack's audio unit, taking it in, and wiring it for rendering
// whenever it exists and processing is active, in whichever order they come.
#include "processor/OstrelVST3BridgeProcessor.h"

#include "audiounit/BridgeMutex.h"
#include "audiounit/RackComponent.h"
#include "audiounit/SelfReference.h"

#include "OstrelPlatform/Foundation/NSLog.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <chrono>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

void OstrelVST3BridgeProcessor::requestAudioUnit ()
{
	{
		// A later initialize keeps the unit (or the request) the processor
		// already has: a second unit would replace the first and lose its state.
		std::lock_guard<std::mutex> lock (bridgeMutex);
		if (audioUnit || audioUnitRequested.exchange (true))
			return;
	}
	// The self-reference keeps this processor alive until the unit's view
	// controller has been delivered, or a failed instantiation reported.
	addRef ();
	platform::AUAudioUnit::instantiateWithComponentDescription (rackComponentDescription (isFX, is16ch), 0,
	                                                  [this] (platform::AUAudioUnit* unit, platform::NSError*) { audioUnitArrived (unit); });
}

void OstrelVST3BridgeProcessor::audioUnitArrived (platform::AUAudioUnit* unit)
{
	platform::NSLog ("!!!11 %p", static_cast<void*> (unit));
	if (!unit)
	{
		{
			std::lock_guard<std::mutex> lock (bridgeMutex);
			audioUnitRequested = false;
		}
		audioUnitArrival.notify_all ();
		release ();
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
			platform::NSLog ("failed to take in the audio unit: %s", what);
			return false;
		}
	};
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		audioUnit = platform::StrongRef<platform::AUAudioUnit>::retain (unit);
		audioUnitRequested = false;
		step ("latency observer", [this, unit] { observeLatency (unit); });
		if (processingActive)
			step ("render wiring", [this] { InitializeInternal (); });
		step ("automation observer", [this, unit] { observeAutomation (unit); });
		// A state the rack could not take stays pending: the host saves it
		// again as it came, and the next restore replaces it.
		if (pendingState && step ("pending state", [this, unit] { unit->setFullState (pendingState.get ()); }))
		{
			pendingState = nullptr;
			pendingArchive = nullptr;
		}
		step ("parameter values", [this, unit] { noteRackValuesChanged (unit); });
		step ("factory presets", [this, unit] {
			platform::StrongRef<platform::NSArray> presets = unit->factoryPresets ();
			std::lock_guard<std::mutex> controllerLock (controllerMutex);
			// Hosts read the parameter list once: a list they have read stays as it is.
			if (factoryPresetsDeclared && presets && presets->count () > 0)
				platform::NSLog ("the rack's factory presets came after the host read the parameters: no program list until the plug-in is initialized again");
		});
		if (selfReference)
			step ("view controller request", [this, &selfReference] { requestViewController (selfReference); });
	}
	audioUnitArrival.notify_all ();
	if (!selfReference)
		release ();
}

void OstrelVST3BridgeProcessor::waitForAudioUnit (std::unique_lock<std::mutex>& lock)
{
	// Hosts read every parameter right after a restore and send back what
	// they read: until the unit and the state meet, the controller has no
	// rack values to answer. A unit on its way usually arrives within
	// milliseconds, so the restore waits for it, but never for long: the
	// unit's arrival may need the very thread that waits (an extension
	// answering on the main thread), and a unit that never comes must not
	// hold the host's project. The first read of the parameter list waits
	// for the same reason (the factory presets). The waits for one unit
	// share one limit: a unit that was not there after the first wait is
	// slow, and each further wait would hold the host as long again.
	constexpr auto kLimit = std::chrono::seconds (2);
	if (unitWaitEnds == std::chrono::steady_clock::time_point ())
		unitWaitEnds = std::chrono::steady_clock::now () + kLimit;
	audioUnitArrival.wait_until (lock, unitWaitEnds, [this] { return audioUnit || !audioUnitRequested; });
}

void OstrelVST3BridgeProcessor::InitializeInternal ()
{
	platform::AUAudioUnit* unit = audioUnit.get ();
	// A host that activates twice in a row finds the unit allocated: formats
	// change, and blocks are fetched, only while it is not.
	if (unit->renderResourcesAllocated ())
		unit->deallocateRenderResources ();
	unit->setTransportStateBlock (platform::makeBlock<platform::BOOL (platform::AUHostTransportStateFlags*, double*, double*, double*)> (
	    [this] (platform::AUHostTransportStateFlags* flags, double* position, double* cycleStart, double* cycleEnd) {
		    return transportState (flags, position, cycleStart, cycleEnd);
	    }));
	unit->setMusicalContextBlock (platform::makeBlock<platform::BOOL (double*, double*, platform::NSInteger*, double*, platform::NSInteger*, double*)> (
	    [this] (double* tempo, double* numerator, platform::NSInteger* denominator, double* beat, platform::NSInteger*, double*) {
		    return musicalContext (tempo, numerator, denominator, beat);
	    }));
	unit->setMIDIOutputEventBlock (platform::makeBlock<platform::OSStatus (platform::AUEventSampleTime, platform::UInt8, platform::NSInteger, const platform::UInt8*)> (
	    [this] (platform::AUEventSampleTime time, platform::UInt8, platform::NSInteger length, const platform::UInt8* bytes) {
		    return midiOutput (time, length, bytes);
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
	if (isFX)
	{
		if (platform::AUAudioUnitBus* bus = unit->inputBusses ()->objectAtIndexedSubscript (0))
		{
			platform::NSError* stepError = nullptr;
			bus->setFormat (format.get (), &stepError);
			keepError (stepError);
			bus->setEnabled (true);
		}
		platform::NSLog ("### 1 %@", static_cast<const platform::NSObject*> (error.get ()));
	}
	if (platform::AUAudioUnitBus* bus = unit->outputBusses ()->objectAtIndexedSubscript (0))
	{
		platform::NSError* stepError = nullptr;
		bus->setFormat (format.get (), &stepError);
		keepError (stepError);
		bus->setEnabled (true);
	}
	platform::NSLog ("### 2 %@", static_cast<const platform::NSObject*> (error.get ()));
	// The three blocks are fetched before the unit allocates: the system
	// connects blocks fetched afterwards to nothing.
	auto blocks = std::make_unique<RenderBlocks> ();
	blocks->renderBlock = unit->renderBlock ();
	blocks->scheduleParameterBlock = unit->scheduleParameterBlock ();
	blocks->scheduleMIDIEventBlock = unit->scheduleMIDIEventBlock ();
	unit->setRenderingOffline (processSetup.processMode == kOffline);
	platform::NSError* allocateError = nullptr;
	unit->allocateRenderResourcesAndReturnError (&allocateError);
	keepError (allocateError);
	// The latency a unit reports holds for the resources it allocated.
	wiredSampleRate = processSetup.sampleRate;
	noteLatency ();
	platform::NSLog ("### 3 %@", static_cast<const platform::NSObject*> (error.get ()));

	blocks->scratchFrames = static_cast<platform::AUAudioFrameCount> (processSetup.maxSamplesPerBlock > 0 ? processSetup.maxSamplesPerBlock : 0);
	blocks->scratch.assign (2 * static_cast<size_t> (blocks->scratchFrames), 0.f);
	renderBlocks.publish (std::move (blocks));
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::setupProcessing (ProcessSetup& setup)
{
	if (SingleComponentEffect::setupProcessing (setup) != kResultOk)
		return kResultFalse;
	platform::NSLog ("SETUP PROCESSING");
	return kResultOk;
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::setActive (TBool state)
{
	SpeakerArrangement arrangement = 0;
	if (getBusArrangement (kOutput, 0, arrangement) != kResultOk || SpeakerArr::getChannelCount (arrangement) == 0)
		return kResultFalse;
	tresult result = kResultOk;
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		platform::NSLog ("SET ACTIVE %d %f %d", static_cast<int> (state), processSetup.sampleRate, processSetup.maxSamplesPerBlock);
		if (state)
		{
			try
			{
				if (audioUnit)
					InitializeInternal ();
				processingActive = true;
			}
			catch (...)
			{
				result = kOutOfMemory;
			}
		}
		else
		{
			if (audioUnit)
				audioUnit->deallocateRenderResources ();
			processingActive = false;
		}
		if (result == kResultOk)
			result = SingleComponentEffect::setActive (state);
	}
	// A call the host allows to call back, and outside the lock: the host may
	// be told of the rack's values here.
	deliverToHost ();
	return result;
}

} // namespace tavok

namespace tavok {

void OstrelVST3BridgeProcessor::withdrawFromAudioUnit ()
{
	if (!audioUnit)
		return;
	// Blocks made here run this module's code: none may stay with a unit
	// that lives on after the module is unloaded.
	if (platform::AUParameterTree* tree = audioUnit->parameterTree (); tree && automationToken)
		tree->removeParameterObserver (automationToken);
	if (latencyObservation)
		latencyObservation->invalidate ();
	audioUnit->setTransportStateBlock (nullptr);
	audioUnit->setMusicalContextBlock (nullptr);
	audioUnit->setMIDIOutputEventBlock (nullptr);
}

} // namespace tavok
