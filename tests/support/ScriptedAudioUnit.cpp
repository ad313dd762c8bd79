#include "ScriptedAudioUnit.h"

#include "AppKit/NSView.h"
#include "Foundation/NSNumber.h"

#include <new>
#include <cstdio>
#include <cstring>

namespace testing_support {
namespace {

constexpr AudioComponentDescription describe (const char (&type)[5], const char (&subtype)[5])
{
	return {FourCC (type), FourCC (subtype), FourCC ("TVOK"), FourCC ("_vst"), 0};
}

class ScriptedBus : public AUAudioUnitBus
{
public:
	ScriptedBus (ScriptedAudioUnit* unit, std::string name, AVAudioFormat* format)
	: AUAudioUnitBus (format), unit (unit), name (std::move (name))
	{
	}

	bool setFormat (AVAudioFormat* format, NSError** outError) override
	{
		char text[96];
		std::snprintf (text, sizeof text, "%s.setFormat %g/%u%s", name.c_str (), format ? format->sampleRate () : 0.0,
		               format ? format->channelCount () : 0u, format && !format->isInterleaved () ? "" : " interleaved");
		unit->record (text);
		return AUAudioUnitBus::setFormat (format, outError);
	}

	void setEnabled (bool enabled) override
	{
		unit->record (name + ".setEnabled " + (enabled ? "1" : "0"));
		AUAudioUnitBus::setEnabled (enabled);
	}

private:
	ScriptedAudioUnit* unit;
	std::string name;
};

/** The class of view an out-of-process extension's view shows as. */
class RemoteView : public NSView
{
public:
	explicit RemoteView (CGRect frame) : NSView (frame) {}
	const char* className () const override { return "NSRemoteView"; }
};

StrongRef<AUAudioUnitBusArray> makeBusses (ScriptedAudioUnit* unit, const char* prefix, NSUInteger count)
{
	AudioStreamBasicDescription asbd {44100.0, kAudioFormatLinearPCM,
	                                  kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved,
	                                  4, 1, 4, 2, 32, 0};
	StrongRef<AVAudioFormat> format = AVAudioFormat::initWithStreamDescription (&asbd);
	std::vector<StrongRef<AUAudioUnitBus>> busses;
	for (NSUInteger i = 0; i < count; ++i)
		busses.push_back (StrongRef<AUAudioUnitBus>::adopt (
		    new ScriptedBus (unit, std::string (prefix) + std::to_string (i), format.get ())));
	return AUAudioUnitBusArray::arrayWithBusses (std::move (busses));
}

} // namespace

ScriptedAudioUnit::ScriptedAudioUnit (const AudioComponentDescription& description)
: AUAudioUnit (description), tree (AUParameterTree::tree ())
{
	inputs = makeBusses (this, "input", isEffect () ? busCount () : 0);
	outputs = makeBusses (this, "output", busCount ());
	for (AUParameterAddress address = 1; address <= 32; ++address)
		tree->addParameter (address, "param" + std::to_string (address), 0.f, 100.f, 0.f);
	pullMemory.assign (2 * 8192, 9.f);
}

bool ScriptedAudioUnit::isEffect () const
{
	return componentDescription ().componentType == FourCC ("aumf");
}

NSUInteger ScriptedAudioUnit::busCount () const
{
	const OSType subtype = componentDescription ().componentSubType;
	return subtype == FourCC ("aug8") || subtype == FourCC ("auf8") ? 8 : 1;
}

void ScriptedAudioUnit::record (std::string call)
{
	std::lock_guard<std::mutex> lock (callMutex);
	callLog.push_back (std::move (call));
}

std::vector<std::string> ScriptedAudioUnit::calls () const
{
	std::lock_guard<std::mutex> lock (callMutex);
	return callLog;
}

void ScriptedAudioUnit::clearCalls ()
{
	std::lock_guard<std::mutex> lock (callMutex);
	callLog.clear ();
}

void ScriptedAudioUnit::emitAutomation (const std::vector<AUParameterAutomationEvent>& events)
{
	tree->notifyAutomationObservers (events.data (), static_cast<NSInteger> (events.size ()));
}

void ScriptedAudioUnit::setMaximumFramesToRender (AUAudioFrameCount frames)
{
	record ("setMaximumFramesToRender " + std::to_string (frames));
	if (ScriptedRack::instance ().failWiring)
		throw std::bad_alloc ();
	AUAudioUnit::setMaximumFramesToRender (frames);
}

bool ScriptedAudioUnit::allocateRenderResourcesAndReturnError (NSError** outError)
{
	record ("allocateRenderResources");
	transport = transportStateBlock ();
	musical = musicalContextBlock ();
	midiOutput = MIDIOutputEventBlock ();
	return AUAudioUnit::allocateRenderResourcesAndReturnError (outError);
}

void ScriptedAudioUnit::deallocateRenderResources ()
{
	record ("deallocateRenderResources");
	transport = nullptr;
	musical = nullptr;
	midiOutput = nullptr;
	AUAudioUnit::deallocateRenderResources ();
}

AURenderBlock ScriptedAudioUnit::renderBlock ()
{
	record ("renderBlock");
	return makeBlock<AUAudioUnitStatus (AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, NSInteger,
	                                    AudioBufferList*, const AURenderPullInputBlock*)> (
	    [this] (AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, AUAudioFrameCount frames,
	            NSInteger bus, AudioBufferList* output, const AURenderPullInputBlock* pull) {
		    return render (flags, timeStamp, frames, bus, output, pull);
	    });
}

AUScheduleParameterBlock ScriptedAudioUnit::scheduleParameterBlock ()
{
	record ("scheduleParameterBlock");
	return makeBlock<void (AUEventSampleTime, AUAudioFrameCount, AUParameterAddress, AUValue)> (
	    [this] (AUEventSampleTime time, AUAudioFrameCount ramp, AUParameterAddress address, AUValue value) {
		    parameters.add ({time, ramp, address, value});
	    });
}

AUScheduleMIDIEventBlock ScriptedAudioUnit::scheduleMIDIEventBlock ()
{
	record ("scheduleMIDIEventBlock");
	return makeBlock<void (AUEventSampleTime, UInt8, NSInteger, const UInt8*)> (
	    [this] (AUEventSampleTime time, UInt8 cable, NSInteger length, const UInt8* bytes) {
		    ScheduledMIDI event {time, cable, length, {0, 0, 0}};
		    for (NSInteger i = 0; i < length && i < 3; ++i)
			    event.bytes[static_cast<size_t> (i)] = bytes[i];
		    midi.add (event);
	    });
}

void ScriptedAudioUnit::setTransportStateBlock (AUHostTransportStateBlock block)
{
	record (block ? "setTransportStateBlock" : "setTransportStateBlock nil");
	AUAudioUnit::setTransportStateBlock (std::move (block));
}

void ScriptedAudioUnit::setMusicalContextBlock (AUHostMusicalContextBlock block)
{
	record (block ? "setMusicalContextBlock" : "setMusicalContextBlock nil");
	AUAudioUnit::setMusicalContextBlock (std::move (block));
}

void ScriptedAudioUnit::setMIDIOutputEventBlock (AUMIDIOutputEventBlock block)
{
	record (block ? "setMIDIOutputEventBlock" : "setMIDIOutputEventBlock nil");
	AUAudioUnit::setMIDIOutputEventBlock (std::move (block));
}

StrongRef<NSDictionary> ScriptedAudioUnit::fullState () const
{
	std::lock_guard<std::mutex> lock (callMutex);
	return state ? state : NSDictionary::dictionary ();
}

void ScriptedAudioUnit::setFullState (NSDictionary* newState)
{
	record ("setFullState " + std::to_string (newState ? newState->count () : 0));
	++fullStateCalls;
	if (newState)
		for (AUParameterAddress address = 1; address <= 32; ++address)
			if (auto* value = dynamic_cast<NSNumber*> (newState->objectForKey ("p" + std::to_string (address))))
				tree->parameterWithAddress (address)->setValue (static_cast<AUValue> (value->doubleValue ()));
	std::lock_guard<std::mutex> lock (callMutex);
	state = StrongRef<NSDictionary>::retain (newState);
}

StrongRef<NSViewController> ScriptedAudioUnit::makeViewController ()
{
	++viewControllerRequests;
	if (!ScriptedRack::instance ().deliverViewController)
		return nullptr;
	StrongRef<NSView> view = StrongRef<NSView>::adopt (new RemoteView (CGRectMake (0, 0, 812.7, 500.2)));
	StrongRef<NSViewController> controller = NSViewController::viewControllerWithView (view.get ());
	std::lock_guard<std::mutex> lock (callMutex);
	viewController = controller;
	return controller;
}

StrongRef<NSViewController> ScriptedAudioUnit::lastViewController () const
{
	std::lock_guard<std::mutex> lock (callMutex);
	return viewController;
}

AUAudioUnitStatus ScriptedAudioUnit::render (AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                                             AUAudioFrameCount frames, NSInteger bus, AudioBufferList* output,
                                             const AURenderPullInputBlock* pull)
{
	renders.add ({timeStamp->mSampleTime, timeStamp->mHostTime, timeStamp->mFlags, frames, bus, flags ? *flags : 0u});

	if (script.askHost)
	{
		HostAnswers answers;
		if (transport)
			answers.transportAnswered = (*transport) (&answers.flags, &answers.samplePosition, &answers.cycleStart,
			                                          &answers.cycleEnd);
		if (musical)
			answers.contextAnswered = (*musical) (&answers.tempo, &answers.numerator, &answers.denominator,
			                                      &answers.beat, &answers.offsetToNextBeat, &answers.downbeat);
		lastHostAnswers = answers;
	}
	if (bus == 0 && midiOutput)
	{
		for (const auto& [time, bytes] : script.midiOut)
		{
			const AUEventSampleTime when =
			    script.midiOutAbsolute ? time : static_cast<AUEventSampleTime> (timeStamp->mSampleTime) + time;
			(*midiOutput) (when, 0, static_cast<NSInteger> (bytes.size ()), bytes.data ());
		}
	}

	auto* outLeft = static_cast<float*> (output->mBuffers[0].mData);
	auto* outRight = static_cast<float*> (output->mBuffers[1].mData);
	if (script.status != noErr)
		return script.status;

	if (isEffect ())
	{
		if (!pull)
			return kAudioUnitErr_NoConnection;
		StereoAudioBufferList input;
		input.mNumberBuffers = 2;
		input.mBuffers[0] = {1, frames * 4, nullptr};
		input.mBuffers[1] = {1, frames * 4, nullptr};
		const NSInteger inputBus = script.pullBus >= 0 ? script.pullBus : bus;
		const AUAudioUnitStatus status = (*pull) (flags, timeStamp, frames, inputBus, input.list ());
		if (status != noErr)
			return status;
		const auto* inLeft = static_cast<const float*> (input.mBuffers[0].mData);
		const auto* inRight = static_cast<const float*> (input.mBuffers[1].mData);
		for (AUAudioFrameCount i = 0; i < frames; ++i)
		{
			outLeft[i] = 0.5f * inLeft[i];
			outRight[i] = 0.5f * inRight[i];
		}
		return noErr;
	}

	if (script.instrumentPulls && pull)
	{
		std::fill (pullMemory.begin (), pullMemory.end (), 9.f);
		StereoAudioBufferList input;
		input.mNumberBuffers = 2;
		const bool ownMemory = !script.instrumentPullsWithoutMemory;
		input.mBuffers[0] = {1, frames * 4, ownMemory ? pullMemory.data () : nullptr};
		input.mBuffers[1] = {1, frames * 4, ownMemory ? pullMemory.data () + 8192 : nullptr};
		if ((*pull) (flags, timeStamp, frames, 0, input.list ()) == noErr)
			for (int c = 0; c < 2; ++c)
			{
				const auto* data = static_cast<const float*> (input.mBuffers[c].mData);
				float sum = 0;
				for (AUAudioFrameCount i = 0; data && i < frames; ++i)
					sum += data[i] < 0 ? -data[i] : data[i];
				instrumentPullSamples.add (data ? sum : -1.f);
			}
	}
	for (AUAudioFrameCount i = 0; i < frames; ++i)
	{
		outLeft[i] = 0.01f * static_cast<float> (bus + 1);
		outRight[i] = 0.01f * static_cast<float> (bus + 1) + 0.001f;
	}
	return noErr;
}

ScriptedRack& ScriptedRack::instance ()
{
	static ScriptedRack rack;
	return rack;
}

void ScriptedRack::install (Delivery newDelivery)
{
	bool registerNow = false;
	{
		std::lock_guard<std::mutex> lock (mutex);
		delivery = newDelivery;
		registerNow = !registered;
		registered = true;
	}
	if (!registerNow)
		return;
	for (const AudioComponentDescription& description :
	     {describe ("aumu", "auge"), describe ("aumu", "aug8"), describe ("aumf", "aufx"), describe ("aumf", "auf8")})
		AUAudioUnit::registerSubclass (
		    [this] (const AudioComponentDescription& d, NSError**) { return make (d); }, description,
		    "Scripted rack", 1);
}

void ScriptedRack::setDelivery (Delivery newDelivery)
{
	std::lock_guard<std::mutex> lock (mutex);
	delivery = newDelivery;
	changed.notify_all ();
}

void ScriptedRack::release ()
{
	std::lock_guard<std::mutex> lock (mutex);
	released = true;
	changed.notify_all ();
}

StrongRef<AUAudioUnit> ScriptedRack::make (const AudioComponentDescription& description)
{
	std::unique_lock<std::mutex> lock (mutex);
	if (delivery == Delivery::held)
		changed.wait_for (lock, std::chrono::seconds (20), [this] { return released || delivery != Delivery::held; });
	if (delivery == Delivery::none)
		return nullptr;
	auto unit = StrongRef<ScriptedAudioUnit>::adopt (new ScriptedAudioUnit (description));
	made.push_back (unit);
	changed.notify_all ();
	return unit;
}

bool ScriptedRack::waitForUnits (size_t count, std::chrono::milliseconds limit)
{
	std::unique_lock<std::mutex> lock (mutex);
	return changed.wait_for (lock, limit, [&] { return made.size () >= count; });
}

std::vector<StrongRef<ScriptedAudioUnit>> ScriptedRack::units () const
{
	std::lock_guard<std::mutex> lock (mutex);
	return made;
}

StrongRef<ScriptedAudioUnit> ScriptedRack::lastUnit () const
{
	std::lock_guard<std::mutex> lock (mutex);
	return made.empty () ? nullptr : made.back ();
}

bool ScriptedRack::installed () const
{
	std::lock_guard<std::mutex> lock (mutex);
	return registered;
}

void ScriptedRack::reset ()
{
	std::lock_guard<std::mutex> lock (mutex);
	delivery = Delivery::none;
	released = false;
	made.clear ();
	deliverViewController = true;
	failWiring = false;
	changed.notify_all ();
}

} // namespace testing_support
