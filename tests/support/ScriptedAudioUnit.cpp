/*
 * Plays the part of real audio units inside the test process: it registers four component
 * descriptions and answers each instantiation with a unit whose output can be computed in advance.
 * The rack's delivery mode decides whether a unit is handed over at once, held back or refused,
 * and the rack keeps every unit it made until it is reset. A unit logs control calls as text under
 * one mutex, while render calls, MIDI and parameter changes go to recorders of their own. Rack
 * settings are read partly when a unit is built and partly at each call, so when a test changes
 * one matters. Tests install a delivery mode first, drive the plug-in, then read the units'
 * records.
 */
#include "ScriptedAudioUnit.h"

#include "OstrelPlatform/AppKit/NSView.h"
#include "OstrelPlatform/Foundation/NSNumber.h"

#include <new>
#include <thread>
#include <cstdio>
#include <cstring>

namespace testing_support {
namespace {

// The array bound of five admits only literals of four characters plus the terminating null, so a
// code of the wrong length fails to compile.
constexpr platform::AudioComponentDescription describe (const char (&type)[5], const char (&subtype)[5])
{
	return {platform::FourCC (type), platform::FourCC (subtype), platform::FourCC ("TVOK"), platform::FourCC ("_vst"), 0};
}

// Writes each format and enable change to the owning unit's log under the bus's name, then lets
// the base class act. The unit pointer is not owning, so a bus must not be used after its unit is
// gone.
class ScriptedBus : public platform::AUAudioUnitBus
{
public:
	ScriptedBus (ScriptedAudioUnit* unit, std::string name, platform::AVAudioFormat* format)
	: platform::AUAudioUnitBus (format), unit (unit), name (std::move (name))
	{
	}

	bool setFormat (platform::AVAudioFormat* format, platform::NSError** outError) override
	{
		char text[96];
		// A 48000 Hz stereo format on the first input logs "input0.setFormat 48000/2"; an
		// interleaved one gets the suffix. A null format logs "0/0 interleaved".
		std::snprintf (text, sizeof text, "%s.setFormat %g/%u%s", name.c_str (), format ? format->sampleRate () : 0.0,
		               format ? format->channelCount () : 0u, format && !format->isInterleaved () ? "" : " interleaved");
		// Logged before the base class decides, so a format it refuses appears in the log too.
		unit->record (text);
		return platform::AUAudioUnitBus::setFormat (format, outError);
	}

	void setEnabled (bool enabled) override
	{
		unit->record (name + ".setEnabled " + (enabled ? "1" : "0"));
		platform::AUAudioUnitBus::setEnabled (enabled);
	}

private:
	ScriptedAudioUnit* unit;
	std::string name;
};

/** The class of view an out-of-process extension's view shows as. */
class RemoteView : public platform::NSView
{
public:
	explicit RemoteView (platform::CGRect frame) : platform::NSView (frame) {}
	const char* className () const override { return "NSRemoteView"; }
};

// Builds buses named by prefix and index, such as output0 to output7, all starting from one shared
// format. A count of zero gives an empty array.
platform::StrongRef<platform::AUAudioUnitBusArray> makeBusses (ScriptedAudioUnit* unit, const char* prefix, platform::NSUInteger count)
{
	// Stereo 32-bit float with a buffer per channel, so a frame is 4 bytes although there are two
	// channels. A plug-in running at another rate than 44100 has to call setFormat.
	platform::AudioStreamBasicDescription asbd {44100.0, platform::kAudioFormatLinearPCM,
	                                  platform::kAudioFormatFlagIsFloat | platform::kAudioFormatFlagIsPacked | platform::kAudioFormatFlagIsNonInterleaved,
	                                  4, 1, 4, 2, 32, 0};
	platform::StrongRef<platform::AVAudioFormat> format = platform::AVAudioFormat::initWithStreamDescription (&asbd);
	std::vector<platform::StrongRef<platform::AUAudioUnitBus>> busses;
	for (platform::NSUInteger i = 0; i < count; ++i)
		busses.push_back (platform::StrongRef<platform::AUAudioUnitBus>::adopt (
		    new ScriptedBus (unit, std::string (prefix) + std::to_string (i), format.get ())));
	return platform::AUAudioUnitBusArray::arrayWithBusses (std::move (busses));
}

} // namespace

// The rack's withoutParameters and mpe settings are copied here, so a test must set them before
// the unit is made; later changes do not reach it.
ScriptedAudioUnit::ScriptedAudioUnit (const platform::AudioComponentDescription& description)
: platform::AUAudioUnit (description), tree (platform::AUParameterTree::tree ()), hasParameters (!ScriptedRack::instance ().withoutParameters),
  declaresMPE (ScriptedRack::instance ().mpe)
{
	// Only effects get input buses; an instrument's input array is empty.
	inputs = makeBusses (this, "input", isEffect () ? busCount () : 0);
	outputs = makeBusses (this, "output", busCount ());
	for (platform::AUParameterAddress address = 1; address <= 32; ++address)
		tree->addParameter (address, "param" + std::to_string (address), 0.f, 100.f, 0.f);
	// Two channels of 8192 frames, left in the first half and right in the second, which limits an
	// instrument's pull into this memory to 8192 frames.
	pullMemory.assign (2 * 8192, 9.f);
}

platform::StrongRef<platform::NSArray> ScriptedAudioUnit::factoryPresets () const
{
	// Without names the answer is null, not an empty array.
	if (presetNames.empty ())
		return nullptr;
	std::vector<platform::StrongRef<platform::NSObject>> presets;
	// Numbers go 10, 20, 30, so a preset's number differs from its index and mixing the two up
	// shows in a test.
	for (size_t i = 0; i < presetNames.size (); ++i)
		presets.push_back (platform::AUAudioUnitPreset::presetWithNumber (static_cast<platform::NSInteger> (10 * (i + 1)), presetNames[i]));
	return platform::NSArray::arrayWithObjects (std::move (presets));
}

void ScriptedAudioUnit::setCurrentPreset (platform::AUAudioUnitPreset* preset)
{
	// The second preset logs "setCurrentPreset 20" and sets parameter 1 to 20, which makes the
	// choice visible in a parameter value. Null logs "nil" and leaves the parameters alone.
	record ("setCurrentPreset " + (preset ? std::to_string (preset->number ()) : std::string ("nil")));
	if (preset)
		setValues ({{1, static_cast<platform::AUValue> (preset->number ())}});
	platform::AUAudioUnit::setCurrentPreset (preset);
}

// Sets the values on the calling thread, or after the rack's lag on a thread of its own. Addresses
// must lie in 1 to 32, the ones the constructor added, because the lookup result is used directly.
void ScriptedAudioUnit::setValues (std::vector<std::pair<platform::AUParameterAddress, platform::AUValue>> values)
{
	const int lag = ScriptedRack::instance ().valuesLagMilliseconds.load ();
	if (lag <= 0)
	{
		for (const auto& [address, value] : values)
			tree->parameterWithAddress (address)->setValue (value);
		return;
	}
	// As an extension's tree in the host's process learns them: later, on
	// another thread, through its observers.
	++lateValuesPending;
	// The thread holds a reference, so the unit outlives the delay even if everyone else drops it.
	// The pending count rises before the thread starts and falls after the last value, so zero
	// means no late values are outstanding.
	std::thread ([self = platform::StrongRef<ScriptedAudioUnit>::retain (this), values = std::move (values), lag] {
		std::this_thread::sleep_for (std::chrono::milliseconds (lag));
		for (const auto& [address, value] : values)
			self->tree->parameterWithAddress (address)->setValue (value, platform::AUParameterAutomationEventTypeValue);
		--self->lateValuesPending;
	}).detach ();
}

bool ScriptedAudioUnit::isEffect () const
{
	return componentDescription ().componentType == platform::FourCC ("aumf");
}

// The two subtypes ending in 8 have eight buses in each direction they support; other subtypes
// have one.
platform::NSUInteger ScriptedAudioUnit::busCount () const
{
	const platform::OSType subtype = componentDescription ().componentSubType;
	return subtype == platform::FourCC ("aug8") || subtype == platform::FourCC ("auf8") ? 8 : 1;
}

// Takes callMutex, which is not recursive, so a method must call this before it locks the mutex
// itself, as setFullState does.
void ScriptedAudioUnit::record (std::string call)
{
	std::lock_guard<std::mutex> lock (callMutex);
	callLog.push_back (std::move (call));
}

// Returns a copy, so a test can walk the log while other threads go on recording.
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

void ScriptedAudioUnit::emitAutomation (const std::vector<platform::AUParameterAutomationEvent>& events)
{
	tree->notifyAutomationObservers (events.data (), static_cast<platform::NSInteger> (events.size ()));
}

void ScriptedAudioUnit::setMaximumFramesToRender (platform::AUAudioFrameCount frames)
{
	// Recorded ahead of the scripted failure, so the log shows that the attempt was made even when
	// the call throws.
	record ("setMaximumFramesToRender " + std::to_string (frames));
	if (ScriptedRack::instance ().failWiring)
		throw std::bad_alloc ();
	platform::AUAudioUnit::setMaximumFramesToRender (frames);
}

bool ScriptedAudioUnit::allocateRenderResourcesAndReturnError (platform::NSError** outError)
{
	record ("allocateRenderResources");
	// The host's blocks and the offline flag are captured at allocation, and render uses these
	// copies. A block set afterwards takes effect only at the next allocation.
	offlineAtAllocation = isRenderingOffline ();
	transport = transportStateBlock ();
	musical = musicalContextBlock ();
	midiOutput = MIDIOutputEventBlock ();
	return platform::AUAudioUnit::allocateRenderResourcesAndReturnError (outError);
}

void ScriptedAudioUnit::announceLatency (double seconds)
{
	// The value is stored before observers are told, so one that reads the latency in its callback
	// can get the new figure.
	reportedLatency = seconds;
	didChangeValueForKey ("latency");
}

void ScriptedAudioUnit::deallocateRenderResources ()
{
	record ("deallocateRenderResources");
	// Dropping the captured blocks keeps render from calling into the host until resources are
	// allocated again; render skips each one that is null.
	transport = nullptr;
	musical = nullptr;
	midiOutput = nullptr;
	platform::AUAudioUnit::deallocateRenderResources ();
}

platform::AURenderBlock ScriptedAudioUnit::renderBlock ()
{
	// Logs the fetching of the block, not its use; each render is recorded separately in renders.
	record ("renderBlock");
	return platform::makeBlock<platform::AUAudioUnitStatus (platform::AudioUnitRenderActionFlags*, const platform::AudioTimeStamp*, platform::AUAudioFrameCount, platform::NSInteger,
	                                    platform::AudioBufferList*, const platform::AURenderPullInputBlock*)> (
	    [this] (platform::AudioUnitRenderActionFlags* flags, const platform::AudioTimeStamp* timeStamp, platform::AUAudioFrameCount frames,
	            platform::NSInteger bus, platform::AudioBufferList* output, const platform::AURenderPullInputBlock* pull) {
		    // The block captures the unit without retaining it, so whoever holds the block must
		    // keep the unit alive.
		    return render (flags, timeStamp, frames, bus, output, pull);
	    });
}

platform::AUScheduleParameterBlock ScriptedAudioUnit::internalScheduleParameterBlock ()
{
	record ("scheduleParameterBlock");
	// A unit made without parameters returns no block, so the caller has to cope with null. The
	// request is logged either way.
	if (!hasParameters)
		return nullptr;
	return platform::makeBlock<void (platform::AUEventSampleTime, platform::AUAudioFrameCount, platform::AUParameterAddress, platform::AUValue)> (
	    [this] (platform::AUEventSampleTime time, platform::AUAudioFrameCount ramp, platform::AUParameterAddress address, platform::AUValue value) {
		    parameters.add ({time, ramp, address, value});
	    });
}

platform::AUScheduleMIDIEventBlock ScriptedAudioUnit::internalScheduleMIDIEventBlock ()
{
	record ("scheduleMIDIEventBlock");
	return platform::makeBlock<void (platform::AUEventSampleTime, platform::UInt8, platform::NSInteger, const platform::UInt8*)> (
	    [this] (platform::AUEventSampleTime time, platform::UInt8 cable, platform::NSInteger length, const platform::UInt8* bytes) {
		    // Keeps the full length, as many leading bytes as fit, and the last byte separately,
		    // so the end of a long message can be checked although its middle is cut. An empty
		    // message has 0 as its last byte.
		    ScheduledMIDI event {time, cable, length, {}, length > 0 ? bytes[length - 1] : uint8_t (0)};
		    for (platform::NSInteger i = 0; i < length && i < static_cast<platform::NSInteger> (event.bytes.size ()); ++i)
			    event.bytes[static_cast<size_t> (i)] = bytes[i];
		    midi.add (event);
	    });
}

void ScriptedAudioUnit::setTransportStateBlock (platform::AUHostTransportStateBlock block)
{
	// The log line is chosen before the block is moved on, and "nil" tells clearing from setting.
	record (block ? "setTransportStateBlock" : "setTransportStateBlock nil");
	platform::AUAudioUnit::setTransportStateBlock (std::move (block));
}

void ScriptedAudioUnit::setMusicalContextBlock (platform::AUHostMusicalContextBlock block)
{
	record (block ? "setMusicalContextBlock" : "setMusicalContextBlock nil");
	platform::AUAudioUnit::setMusicalContextBlock (std::move (block));
}

void ScriptedAudioUnit::setMIDIOutputEventBlock (platform::AUMIDIOutputEventBlock block)
{
	record (block ? "setMIDIOutputEventBlock" : "setMIDIOutputEventBlock nil");
	platform::AUAudioUnit::setMIDIOutputEventBlock (std::move (block));
}

platform::StrongRef<platform::NSDictionary> ScriptedAudioUnit::fullState () const
{
	std::lock_guard<std::mutex> lock (callMutex);
	// Answers with the dictionary last set, or an empty one, never null. Parameter changes made
	// since then are not merged in.
	return state ? state : platform::NSDictionary::dictionary ();
}

// Restores parameters from keys p1 to p32, then keeps the dictionary for fullState. A dictionary
// holding only p3 = 25 logs "setFullState 1" and sets parameter 3 to 25; keys that are absent or
// not numbers leave their parameters as they were.
void ScriptedAudioUnit::setFullState (platform::NSDictionary* newState)
{
	record ("setFullState " + std::to_string (newState ? newState->count () : 0));
	// Counts attempts, including those that throw below; a throw leaves the earlier state and
	// values in place.
	++fullStateCalls;
	if (ScriptedRack::instance ().failFullState)
		throw std::bad_alloc ();
	std::vector<std::pair<platform::AUParameterAddress, platform::AUValue>> values;
	if (newState)
		for (platform::AUParameterAddress address = 1; address <= 32; ++address)
			if (auto* value = dynamic_cast<platform::NSNumber*> (newState->objectForKey ("p" + std::to_string (address))))
				values.emplace_back (address, static_cast<platform::AUValue> (value->doubleValue ()));
	// Runs before the lock is taken, so observers of the parameters are not called with callMutex
	// held. With a lag set, the new state is readable before the values arrive.
	setValues (std::move (values));
	std::lock_guard<std::mutex> lock (callMutex);
	state = platform::StrongRef<platform::NSDictionary>::retain (newState);
}

platform::StrongRef<platform::NSViewController> ScriptedAudioUnit::makeViewController ()
{
	// Requests are counted even when the rack is told to deliver no controller.
	++viewControllerRequests;
	if (!ScriptedRack::instance ().deliverViewController)
		return nullptr;
	// The size is fractional, so code that needs whole pixels has to round it.
	platform::StrongRef<platform::NSView> view = platform::StrongRef<platform::NSView>::adopt (new RemoteView (platform::CGRectMake (0, 0, 812.7, 500.2)));
	platform::StrongRef<platform::NSViewController> controller = platform::NSViewController::viewControllerWithView (view.get ());
	std::lock_guard<std::mutex> lock (callMutex);
	viewController = controller;
	return controller;
}

void ScriptedAudioUnit::requestViewControllerWithCompletionHandler (platform::AUViewControllerHandler handler)
{
	const int lag = ScriptedRack::instance ().viewControllerLagMilliseconds.load ();
	if (lag <= 0)
		return platform::AUAudioUnit::requestViewControllerWithCompletionHandler (std::move (handler));
	// The handler runs on this detached thread, not the caller's, and the retained reference keeps
	// the unit alive until it has returned.
	std::thread ([self = platform::StrongRef<ScriptedAudioUnit>::retain (this), handler = std::move (handler), lag] {
		std::this_thread::sleep_for (std::chrono::milliseconds (lag));
		platform::StrongRef<platform::NSViewController> controller = self->makeViewController ();
		if (handler)
			handler (controller.get ());
	}).detach ();
}

platform::StrongRef<platform::NSViewController> ScriptedAudioUnit::lastViewController () const
{
	std::lock_guard<std::mutex> lock (callMutex);
	return viewController;
}

// Records the call, queries the host, sends scripted MIDI, and only then returns a scripted error
// or produces audio. A test can therefore check the first three even for a failing render.
platform::AUAudioUnitStatus ScriptedAudioUnit::render (platform::AudioUnitRenderActionFlags* flags, const platform::AudioTimeStamp* timeStamp,
                                             platform::AUAudioFrameCount frames, platform::NSInteger bus, platform::AudioBufferList* output,
                                             const platform::AURenderPullInputBlock* pull)
{
	renders.add ({timeStamp->mSampleTime, timeStamp->mHostTime, timeStamp->mFlags, frames, bus, flags ? *flags : 0u});

	if (script.askHost)
	{
		// A fresh set for each render, so answers from an earlier one do not linger when a block
		// is absent.
		HostAnswers answers;
		if (transport)
			answers.transportAnswered = (*transport) (&answers.flags, &answers.samplePosition, &answers.cycleStart,
			                                          &answers.cycleEnd);
		if (musical)
			answers.contextAnswered = (*musical) (&answers.tempo, &answers.numerator, &answers.denominator,
			                                      &answers.beat, &answers.offsetToNextBeat, &answers.downbeat);
		lastHostAnswers = answers;
	}
	// Each bus is rendered by its own call; sending from bus 0 alone keeps an eight-bus unit from
	// repeating the events eight times.
	if (bus == 0 && midiOutput)
	{
		for (const auto& [time, bytes] : script.midiOut)
		{
			// At sample time 4800 an event scripted at 16 goes out at 4816, or at exactly 16 when
			// the script's times are absolute.
			const platform::AUEventSampleTime when =
			    script.midiOutAbsolute ? time : static_cast<platform::AUEventSampleTime> (timeStamp->mSampleTime) + time;
			(*midiOutput) (when, 0, static_cast<platform::NSInteger> (bytes.size ()), bytes.data ());
		}
	}

	auto* outLeft = static_cast<float*> (output->mBuffers[0].mData);
	auto* outRight = static_cast<float*> (output->mBuffers[1].mData);
	if (script.status != platform::noErr)
		return script.status;

	if (isEffect ())
	{
		if (!pull)
			return platform::kAudioUnitErr_NoConnection;
		// The buffers are passed without memory, so the pull block must point them at its own. The
		// byte size is 4 per frame: 512 frames give 2048.
		platform::StereoAudioBufferList input;
		input.mNumberBuffers = 2;
		input.mBuffers[0] = {1, frames * 4, nullptr};
		input.mBuffers[1] = {1, frames * 4, nullptr};
		// An effect pulls the input with the same index as the output bus, unless the script names
		// another.
		const platform::NSInteger inputBus = script.pullBus >= 0 ? script.pullBus : bus;
		const platform::AUAudioUnitStatus status = (*pull) (flags, timeStamp, frames, inputBus, input.list ());
		if (status != platform::noErr)
			return status;
		const auto* inLeft = static_cast<const float*> (input.mBuffers[0].mData);
		const auto* inRight = static_cast<const float*> (input.mBuffers[1].mData);
		for (platform::AUAudioFrameCount i = 0; i < frames; ++i)
		{
			// Halving makes the effect's work recognisable: an input of 0.8 comes out as 0.4.
			outLeft[i] = 0.5f * inLeft[i];
			outRight[i] = 0.5f * inRight[i];
		}
		return platform::noErr;
	}

	if (script.instrumentPulls && pull)
	{
		// Refilled before each pull so that untouched memory shows: over 4 frames it sums to 36,
		// while silence written by the host sums to 0.
		std::fill (pullMemory.begin (), pullMemory.end (), 9.f);
		platform::StereoAudioBufferList input;
		input.mNumberBuffers = 2;
		const bool ownMemory = !script.instrumentPullsWithoutMemory;
		input.mBuffers[0] = {1, frames * 4, ownMemory ? pullMemory.data () : nullptr};
		input.mBuffers[1] = {1, frames * 4, ownMemory ? pullMemory.data () + 8192 : nullptr};
		if ((*pull) (flags, timeStamp, frames, 0, input.list ()) == platform::noErr)
			for (int c = 0; c < 2; ++c)
			{
				// The pointer is read back after the pull because the host may have replaced it.
				const auto* data = static_cast<const float*> (input.mBuffers[c].mData);
				float sum = 0;
				for (platform::AUAudioFrameCount i = 0; data && i < frames; ++i)
					sum += data[i] < 0 ? -data[i] : data[i];
				// Adds one entry per channel, left first. Sums of absolute values cannot be
				// negative, so -1 clearly marks a missing buffer. A failed pull adds nothing, and
				// the instrument still renders.
				instrumentPullSamples.add (data ? sum : -1.f);
			}
	}
	for (platform::AUAudioFrameCount i = 0; i < frames; ++i)
	{
		// A constant per bus and channel reveals misrouting: bus 0 gives 0.01 and 0.011, bus 2
		// gives 0.03 and 0.031.
		outLeft[i] = 0.01f * static_cast<float> (bus + 1);
		outRight[i] = 0.01f * static_cast<float> (bus + 1) + 0.001f;
	}
	return platform::noErr;
}

ScriptedRack& ScriptedRack::instance ()
{
	static ScriptedRack rack;
	return rack;
}

// Registers the factories on the first call only; later calls just change the delivery mode,
// because the registration outlasts reset.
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
	// Done outside the lock, since make takes the same mutex. Capturing this is sound because the
	// rack is a static object.
	for (const platform::AudioComponentDescription& description :
	     {describe ("aumu", "auge"), describe ("aumu", "aug8"), describe ("aumf", "aufx"), describe ("aumf", "auf8")})
		platform::AUAudioUnit::registerSubclass (
		    [this] (const platform::AudioComponentDescription& d, platform::NSError**) { return make (d); }, description,
		    "Scripted rack", 1);
}

void ScriptedRack::setDelivery (Delivery newDelivery)
{
	std::lock_guard<std::mutex> lock (mutex);
	delivery = newDelivery;
	// Wakes a make that is being held, which then follows the new mode.
	changed.notify_all ();
}

void ScriptedRack::release ()
{
	std::lock_guard<std::mutex> lock (mutex);
	// Held requests go through with a unit, and later ones do not wait either, until reset clears
	// the flag.
	released = true;
	changed.notify_all ();
}

platform::StrongRef<platform::AUAudioUnit> ScriptedRack::make (const platform::AudioComponentDescription& description)
{
	std::unique_lock<std::mutex> lock (mutex);
	// Waiting gives up the mutex, so tests can still use the rack. After 20 seconds a held request
	// proceeds and delivers a unit anyway.
	if (delivery == Delivery::held)
		changed.wait_for (lock, std::chrono::seconds (20), [this] { return released || delivery != Delivery::held; });
	if (delivery == Delivery::none)
		return nullptr;
	// The constructor runs with the rack's mutex held, so it must read the rack's fields directly
	// and not call its locking methods.
	auto unit = platform::StrongRef<ScriptedAudioUnit>::adopt (new ScriptedAudioUnit (description));
	// Copied per unit, so setFactoryPresets affects only units made afterwards.
	unit->presetNames = presetNames;
	made.push_back (unit);
	changed.notify_all ();
	return unit;
}

bool ScriptedRack::waitForUnits (size_t count, std::chrono::milliseconds limit)
{
	std::unique_lock<std::mutex> lock (mutex);
	// Counts units made since the last reset and returns at once if there are already enough;
	// false means the limit passed first.
	return changed.wait_for (lock, limit, [&] { return made.size () >= count; });
}

std::vector<platform::StrongRef<ScriptedAudioUnit>> ScriptedRack::units () const
{
	std::lock_guard<std::mutex> lock (mutex);
	return made;
}

platform::StrongRef<ScriptedAudioUnit> ScriptedRack::lastUnit () const
{
	std::lock_guard<std::mutex> lock (mutex);
	return made.empty () ? nullptr : made.back ();
}

bool ScriptedRack::installed () const
{
	std::lock_guard<std::mutex> lock (mutex);
	return registered;
}

void ScriptedRack::setFactoryPresets (std::vector<std::string> names)
{
	std::lock_guard<std::mutex> lock (mutex);
	presetNames = std::move (names);
}

void ScriptedRack::reset ()
{
	std::lock_guard<std::mutex> lock (mutex);
	// Until the next install or setDelivery, requests get null. A held make woken by the
	// notification below also returns null.
	delivery = Delivery::none;
	released = false;
	made.clear ();
	presetNames.clear ();
	deliverViewController = true;
	failWiring = false;
	withoutParameters = false;
	mpe = false;
	failFullState = false;
	valuesLagMilliseconds = 0;
	viewControllerLagMilliseconds = 0;
	changed.notify_all ();
}

} // namespace testing_support
