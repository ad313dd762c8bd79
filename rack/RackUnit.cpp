/*
 * Implements the audio unit around one engine, a synthesizer or an effect, chosen by the component
 * type. Parameter and MIDI events gather in a fixed queue; the first render call of a block pulls
 * an effect's inputs, sorts the events and renders all buses into busMemory, splitting the block
 * where events fall. Later calls for the same block take their bus from there. Allocation must
 * come before rendering, as it sizes that memory and prepares the engine. Values live in the
 * parameter tree, which events, presets and restored states write.
 */
#include "RackUnit.h"

#include "Effect.h"
#include "Parameters.h"
#include "Presets.h"
#include "RackView.h"

#include "OstrelPlatform/Foundation/NSArray.h"
#include "OstrelPlatform/Foundation/NSNumber.h"
#include "OstrelPlatform/Foundation/NSString.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace rack {

namespace {

constexpr int64_t kStateVersion = 1;

/** Flushes denormals to zero while it lives: decaying filters and delays stay fast. */
class DenormalGuard
{
public:
#if defined(__SSE__)
	// 0x8040 sets two bits of the SSE control register: results too small to be normal become 0,
	// and such inputs are read as 0. The register belongs to the thread, which is the host's, so
	// the destructor puts the old value back.
	DenormalGuard () : saved (_mm_getcsr ()) { _mm_setcsr (saved | 0x8040); }
	~DenormalGuard () { _mm_setcsr (saved); }

private:
	unsigned saved;
#endif
};

std::string fourCC (platform::OSType code)
{
	std::string text;
	for (int shift = 24; shift >= 0; shift -= 8)
		text += static_cast<char> ((code >> shift) & 0xFF);
	return text;
}

platform::StrongRef<platform::AUAudioUnitBusArray> makeBusses (int count)
{
	// 48000 Hz stereo float, non-interleaved: each buffer holds one channel, so a frame is 4 bytes
	// and not 8.
	platform::AudioStreamBasicDescription asbd {48000.0, platform::kAudioFormatLinearPCM,
	                                  platform::kAudioFormatFlagIsFloat | platform::kAudioFormatFlagIsPacked | platform::kAudioFormatFlagIsNonInterleaved,
	                                  4, 1, 4, 2, 32, 0};
	platform::StrongRef<platform::AVAudioFormat> format = platform::AVAudioFormat::initWithStreamDescription (&asbd);
	std::vector<platform::StrongRef<platform::AUAudioUnitBus>> busses;
	for (int i = 0; i < count; ++i)
		busses.push_back (platform::AUAudioUnitBus::busWithFormat (format.get ()));
	return platform::AUAudioUnitBusArray::arrayWithBusses (std::move (busses));
}

} // namespace

// The order matters: the tree's parameters must exist before the engine, which is given them at
// construction. An instrument gets an input array with no buses.
RackUnit::RackUnit (const platform::AudioComponentDescription& description)
: platform::AUAudioUnit (description)
, effect (description.componentType == platform::FourCC ("aumf"))
, busCount (description.componentSubType == platform::FourCC ("aug8") || description.componentSubType == platform::FourCC ("auf8") ? 8 : 1)
, subtype (fourCC (description.componentSubType))
, tree (platform::AUParameterTree::tree ())
{
	inputs = makeBusses (effect ? busCount : 0);
	outputs = makeBusses (busCount);
	const auto& specs = effect ? effectParameters () : synthParameters ();
	for (platform::AUParameterAddress address = 1; address <= kParameterCount; ++address)
	{
		names[address] = specs[address].name;
		parameters[address] = tree->addParameter (address, names[address], 0.f, 100.f, specs[address].initial);
	}
	std::vector<platform::StrongRef<platform::NSObject>> presetObjects;
	const auto& presetList = effect ? effectPresets () : synthPresets ();
	// The number is the list index; setCurrentPreset and setFullState use it to find the preset
	// again.
	for (size_t i = 0; i < presetList.size (); ++i)
		presetObjects.push_back (platform::AUAudioUnitPreset::presetWithNumber (static_cast<platform::NSInteger> (i), presetList[i].name));
	presets = platform::NSArray::arrayWithObjects (std::move (presetObjects));
	if (effect)
	{
		auto effectOnly = std::make_unique<EffectEngine> (busCount, parameters);
		effectEngine = effectOnly.get ();
		engine = std::move (effectOnly);
	}
	else
		engine = std::make_unique<SynthEngine> (busCount, parameters);
}

RackUnit::~RackUnit () = default;

bool RackUnit::allocateRenderResourcesAndReturnError (platform::NSError** outError)
{
	// One engine renders every bus, at bus 0's rate: an enabled bus at
	// another rate is refused, as units may refuse formats they cannot mix.
	platform::AVAudioFormat* format = outputs->objectAtIndexedSubscript (0)->format ();
	const double sampleRate = format ? format->sampleRate () : 48000.0;
	for (const platform::AUAudioUnitBusArray* busses : {outputs.get (), inputs.get ()})
		for (platform::NSUInteger i = 0; busses && i < busses->count (); ++i)
		{
			const platform::AUAudioUnitBus* bus = busses->objectAtIndexedSubscript (i);
			const platform::AVAudioFormat* busFormat = bus && bus->isEnabled () ? bus->format () : nullptr;
			if (busFormat && busFormat->sampleRate () != sampleRate)
			{
				platform::NSErrorAssign (outError, platform::NSError::errorWithDomain ("NSOSStatusErrorDomain", platform::kAudioUnitErr_FormatNotSupported,
				                                                                     "every enabled bus must have bus 0's sample rate"));
				return false;
			}
		}
	// At least 1, since render refuses to run at 0. The memory holds left and right of each bus
	// one after the other, maxFrames apart: with 512 frames, bus 3's right channel starts at (3 *
	// 2 + 1) * 512 = 3584.
	maxFrames = std::max<platform::AUAudioFrameCount> (1, maximumFramesToRender ());
	busMemory.assign (static_cast<size_t> (busCount) * 2 * maxFrames, 0.f);
	engine->prepare (sampleRate, maxFrames);
	// Drops events queued before this point, and sets the marks so that the first render call,
	// even at sample time 0, isn't taken for a block already rendered.
	eventCount = 0;
	renderedTime = -1;
	lastBus = -1;
	transport = transportStateBlock ();
	musicalContext = musicalContextBlock ();
	midiOutput = MIDIOutputEventBlock ();
	return platform::AUAudioUnit::allocateRenderResourcesAndReturnError (outError);
}

void RackUnit::deallocateRenderResources ()
{
	// The host's blocks are its own: none is kept once rendering ends.
	transport = nullptr;
	musicalContext = nullptr;
	midiOutput = nullptr;
	platform::AUAudioUnit::deallocateRenderResources ();
}

platform::AURenderBlock RackUnit::renderBlock ()
{
	// Each block keeps the unit alive for as long as someone holds it.
	return platform::makeBlock<platform::AUAudioUnitStatus (platform::AudioUnitRenderActionFlags*, const platform::AudioTimeStamp*, platform::AUAudioFrameCount, platform::NSInteger,
	                                    platform::AudioBufferList*, const platform::AURenderPullInputBlock*)> (
	    [self = platform::StrongRef<RackUnit>::retain (this)] (platform::AudioUnitRenderActionFlags* flags, const platform::AudioTimeStamp* timeStamp,
	                                                 platform::AUAudioFrameCount frames, platform::NSInteger bus, platform::AudioBufferList* output,
	                                                 const platform::AURenderPullInputBlock* pull) {
		    return self->render (flags, timeStamp, frames, bus, output, pull);
	    });
}

platform::AUScheduleParameterBlock RackUnit::internalScheduleParameterBlock ()
{
	return platform::makeBlock<void (platform::AUEventSampleTime, platform::AUAudioFrameCount, platform::AUParameterAddress, platform::AUValue)> (
	    [self = platform::StrongRef<RackUnit>::retain (this)] (platform::AUEventSampleTime time, platform::AUAudioFrameCount, platform::AUParameterAddress address,
	                                                 platform::AUValue value) {
		    self->schedule ({time, true, address, value, {0, 0, 0}, 0});
	    });
}

platform::AUScheduleMIDIEventBlock RackUnit::internalScheduleMIDIEventBlock ()
{
	return platform::makeBlock<void (platform::AUEventSampleTime, platform::UInt8, platform::NSInteger, const platform::UInt8*)> (
	    [self = platform::StrongRef<RackUnit>::retain (this)] (platform::AUEventSampleTime time, platform::UInt8, platform::NSInteger length, const platform::UInt8* bytes) {
		    if (!bytes || length < 1)
			    return;
		    // The bytes are copied, because the caller's memory may be gone when the event is
		    // played. An event has room for three; missing ones are 0.
		    Event event {time, false, 0, 0, {bytes[0], length > 1 ? bytes[1] : uint8_t (0), length > 2 ? bytes[2] : uint8_t (0)},
		                 static_cast<uint8_t> (std::min<platform::NSInteger> (length, 3))};
		    self->schedule (event);
	    });
}

// Appends without allocating, as suits the audio thread; when the queue is full, the new event is
// dropped. Nothing here locks the queue, so this must not run at the same time as render.
void RackUnit::schedule (const Event& event)
{
	if (eventCount < kMaxEvents)
		events[eventCount++] = event;
}

// Starts from the defaults of HostTime, so known stays false and the tempo 120 without a usable
// answer. The transport is asked separately: moving can be true while known is false.
HostTime RackUnit::askHost () const
{
	HostTime host;
	if (musicalContext)
	{
		double tempo = 0;
		double numerator = 0;
		platform::NSInteger denominator = 0;
		double beat = 0;
		if ((*musicalContext) (&tempo, &numerator, &denominator, &beat, nullptr, nullptr) && std::isfinite (tempo) &&
		    tempo > 0 && std::isfinite (beat))
		{
			host.known = true;
			host.tempo = tempo;
			host.beat = beat;
		}
	}
	if (transport)
	{
		platform::AUHostTransportStateFlags flags = 0;
		if ((*transport) (&flags, nullptr, nullptr, nullptr))
			host.moving = (flags & platform::AUHostTransportStateMoving) != 0;
	}
	return host;
}

platform::AUAudioUnitStatus RackUnit::renderBlockOfAllBuses (platform::AudioUnitRenderActionFlags* flags, const platform::AudioTimeStamp* timeStamp,
                                                   platform::AUAudioFrameCount frames, const platform::AURenderPullInputBlock* pull)
{
	if (frames > maxFrames)
	{
		// The block won't be rendered, so its events go; events waiting for later blocks go with
		// them.
		eventCount = 0;
		return platform::kAudioUnitErr_TooManyFramesToProcess;
	}
	DenormalGuard denormals;
	const auto blockStart = static_cast<int64_t> (timeStamp->mSampleTime);
	engine->beginBlock (blockStart, askHost (), &midiOutput);

	Buffers buffers;
	buffers.buses = busCount;
	for (int b = 0; b < busCount; ++b)
		for (int c = 0; c < 2; ++c)
			buffers.out[b][c] = busMemory.data () + (static_cast<size_t> (b) * 2 + static_cast<size_t> (c)) * maxFrames;
	if (effect)
	{
		for (int b = 0; b < busCount; ++b)
		{
			platform::StereoAudioBufferList input;
			input.mNumberBuffers = 2;
			// A null mData asks the pull block to supply the memory. If the pull fails, buffers.in
			// stays null for the bus, and EffectChannel takes null as silence.
			input.mBuffers[0] = {1, frames * 4, nullptr};
			input.mBuffers[1] = {1, frames * 4, nullptr};
			if (pull && (*pull) (flags, timeStamp, frames, b, input.list ()) == platform::noErr)
			{
				buffers.in[b][0] = static_cast<const float*> (input.mBuffers[0].mData);
				buffers.in[b][1] = static_cast<const float*> (input.mBuffers[1].mData);
			}
		}
	}

	// Events in time order, each at its sample, as Apple's units take them:
	// a sample time on the time stamp's line (one before this cycle is now,
	// one after it waits for its cycle), or immediate plus an offset.
	auto offsetOf = [&] (const Event& event) -> int64_t {
		// An immediate event is held to the block's last sample, so it is played now: in 64 frames
		// an offset of 100 becomes 63. Left in the queue, it would be measured again from the next
		// block's start.
		if (event.time >= platform::AUEventSampleTimeImmediate && event.time < platform::AUEventSampleTimeImmediate + kImmediateWindow)
			return std::min<int64_t> (event.time - platform::AUEventSampleTimeImmediate, frames > 0 ? frames - 1 : 0);
		// With blockStart 1000, time 990 gives 0 and 1030 gives 30; 1600 gives 600, beyond a block
		// of 512, and waits.
		return std::max<int64_t> (event.time - blockStart, 0);
	};
	// Insertion sort in place: it needs no extra memory and is quick when the events come nearly
	// in order. The strict comparison keeps events of the same sample in the order they were
	// scheduled.
	for (size_t i = 1; i < eventCount; ++i)
	{
		const Event moving = events[i];
		const int64_t key = offsetOf (moving);
		size_t j = i;
		while (j > 0 && offsetOf (events[j - 1]) > key)
		{
			events[j] = events[j - 1];
			--j;
		}
		events[j] = moving;
	}
	uint32_t position = 0;
	size_t due = 0;
	while (due < eventCount && offsetOf (events[due]) < frames)
		++due;
	for (size_t i = 0; i < due; ++i)
	{
		const auto at = static_cast<uint32_t> (offsetOf (events[i]));
		// Renders up to the event before applying it. Events at 0, 30 and 30 in a block of 64 give
		// the pieces 0 to 30 and 30 to 64; equal offsets cause no empty piece.
		if (at > position)
		{
			engine->process (buffers, position, at);
			position = at;
		}
		const Event& event = events[i];
		if (event.parameter)
		{
			// Addresses outside 1 to 32 and values that aren't finite are dropped. EffectChannel
			// reads the new value when the next piece is processed.
			if (event.address >= 1 && event.address <= kParameterCount && std::isfinite (event.value))
				tree->parameterWithAddress (event.address)->setValue (std::clamp (event.value, 0.f, 100.f));
		}
		else
			engine->midi (event.bytes, event.length);
	}
	// Later events stay queued, in order, for the cycles they belong to.
	std::copy (events.begin () + static_cast<std::ptrdiff_t> (due), events.begin () + static_cast<std::ptrdiff_t> (eventCount),
	           events.begin ());
	eventCount -= due;
	if (position < frames)
		engine->process (buffers, position, frames);
	return platform::noErr;
}

// Expects the buses of a block in rising order. With 8 buses at one time stamp, bus 0 renders all
// and buses 1 to 7 take theirs from memory; bus 0 again at the same time counts as a new block, so
// a host whose clock stands still gets fresh sound.
platform::AUAudioUnitStatus RackUnit::render (platform::AudioUnitRenderActionFlags* flags, const platform::AudioTimeStamp* timeStamp,
                                    platform::AUAudioFrameCount frames, platform::NSInteger bus, platform::AudioBufferList* output,
                                    const platform::AURenderPullInputBlock* pull)
{
	if (!timeStamp || !output || bus < 0 || bus >= busCount || maxFrames == 0)
		return platform::kAudioUnitErr_InvalidProperty;
	// All buses of a block are rendered at its first render call; later calls
	// (the same time stamp, a higher bus) take their bus from that.
	if (bus <= lastBus || timeStamp->mSampleTime != renderedTime || frames != renderedFrames)
	{
		const platform::AUAudioUnitStatus status = renderBlockOfAllBuses (flags, timeStamp, frames, pull);
		if (status != platform::noErr)
			return status;
		// Stored only after success, so a block that failed isn't taken for one in memory.
		renderedTime = timeStamp->mSampleTime;
		renderedFrames = frames;
	}
	lastBus = bus;
	for (platform::UInt32 c = 0; c < std::min<platform::UInt32> (2, output->mNumberBuffers); ++c)
	{
		const float* source = busMemory.data () + (static_cast<size_t> (bus) * 2 + c) * maxFrames;
		platform::AudioBuffer& buffer = output->mBuffers[c];
		// A caller without memory gets a pointer into busMemory, whose samples hold until the next
		// block is rendered. Otherwise the copy stops at the smaller of the buffer's size and the
		// block's.
		if (!buffer.mData)
			buffer.mData = const_cast<float*> (source);
		else
			std::memcpy (buffer.mData, source, std::min<size_t> (buffer.mDataByteSize, frames * sizeof (float)));
	}
	return platform::noErr;
}

// The parameter array begins with address 1 at index 0; setFullState adds the 1 back.
platform::StrongRef<platform::NSDictionary> RackUnit::fullState () const
{
	std::vector<platform::StrongRef<platform::NSObject>> values;
	for (platform::AUParameterAddress address = 1; address <= kParameterCount; ++address)
		values.push_back (platform::NSNumber::numberWithDouble (tree->parameterWithAddress (address)->value ()));
	platform::NSDictionary::Storage entries {
	    {"version", platform::NSNumber::numberWithLongLong (kStateVersion)},
	    {"component", platform::StrongRef<platform::NSObject>::adopt (platform::NSString::stringWithUTF8String (subtype))},
	    {"parameters", platform::NSArray::arrayWithObjects (std::move (values))},
	};
	// Only when set: the states of units without them stay as they were.
	if (platform::StrongRef<platform::AUAudioUnitPreset> preset = currentPreset (); preset && preset->number () >= 0)
		entries.emplace ("preset", platform::NSNumber::numberWithLongLong (preset->number ()));
	if (const double seconds = lookAheadSeconds.load (); seconds > 0)
		entries.emplace ("lookAhead", platform::NSNumber::numberWithDouble (seconds * 1000.0));
	return platform::NSDictionary::dictionaryWithEntries (std::move (entries));
}

double RackUnit::tailTime () const
{
	return effectEngine ? effectEngine->tailTime () : 0.0;
}

// Without a parameters array the whole state is ignored, preset and look-ahead included. A shorter
// array leaves the remaining parameters as they are, and entries that aren't finite numbers are
// skipped.
void RackUnit::setFullState (platform::NSDictionary* state)
{
	auto* values = state ? dynamic_cast<platform::NSArray*> (state->objectForKey ("parameters")) : nullptr;
	if (!values)
		return;
	for (size_t i = 0; i < values->count () && i < kParameterCount; ++i)
		if (auto* number = dynamic_cast<platform::NSNumber*> (values->objectAtIndex (i)))
		{
			const double value = number->doubleValue ();
			if (std::isfinite (value))
				tree->parameterWithAddress (i + 1)->setValue (static_cast<platform::AUValue> (std::clamp (value, 0.0, 100.0)));
		}
	// The preset the state was made from stays current; its values are the state's.
	platform::AUAudioUnitPreset* preset = nullptr;
	// A missing number, or one outside the list, leaves preset null and so clears the current
	// preset.
	if (auto* number = dynamic_cast<platform::NSNumber*> (state->objectForKey ("preset")))
		if (const double n = number->doubleValue (); n >= 0 && n < static_cast<double> (presets->count ()))
			preset = static_cast<platform::AUAudioUnitPreset*> (presets->objectAtIndex (static_cast<size_t> (n)));
	// The base method is called because this class's own setCurrentPreset would overwrite the
	// restored values with the preset's.
	platform::AUAudioUnit::setCurrentPreset (preset);
	if (!effect)
		return;
	// A state without a look-ahead sets it to 0. The limit of 100 ms equals kMaxLookAheadSeconds,
	// the room the channels are prepared for.
	double milliseconds = 0;
	if (auto* number = dynamic_cast<platform::NSNumber*> (state->objectForKey ("lookAhead")))
		milliseconds = std::isfinite (number->doubleValue ()) ? std::clamp (number->doubleValue (), 0.0, 100.0) : 0.0;
	// Rendering takes the new delay from its next block on; the host is told now.
	if (lookAheadSeconds.exchange (milliseconds / 1000.0) != milliseconds / 1000.0)
	{
		// exchange returned the old value, so restoring an equal look-ahead tells the host
		// nothing. The engine gets the new delay before the host hears that the latency changed.
		effectEngine->setLookAhead (milliseconds / 1000.0);
		didChangeValueForKey ("latency");
	}
}

void RackUnit::setCurrentPreset (platform::AUAudioUnitPreset* preset)
{
	// Null counts as -1. Numbers outside the factory list change no values here and go straight to
	// the base class.
	const platform::NSInteger number = preset ? preset->number () : -1;
	if (number < 0 || number >= static_cast<platform::NSInteger> (presets->count ()))
	{
		platform::AUAudioUnit::setCurrentPreset (preset);
		return;
	}
	const auto& list = effect ? effectPresets () : synthPresets ();
	// All 32 addresses are written, spare ones too, so nothing of the former preset or of later
	// edits remains.
	const auto values = presetValues (list[static_cast<size_t> (number)], effect ? effectParameters () : synthParameters ());
	for (platform::AUParameterAddress address = 1; address <= kParameterCount; ++address)
		tree->parameterWithAddress (address)->setValue (values[address]);
	platform::AUAudioUnit::setCurrentPreset (static_cast<platform::AUAudioUnitPreset*> (presets->objectAtIndex (static_cast<size_t> (number))));
}

platform::StrongRef<platform::NSViewController> RackUnit::makeViewController ()
{
	// Knobs of 100 by 100 pixels at first.
	platform::StrongRef<RackView> view = platform::StrongRef<RackView>::adopt (
	    new RackView (platform::CGRectMake (0, 0, 800, 400 + RackView::kBarHeight), tree.get (), names.data ()));
	return platform::StrongRef<platform::NSViewController>::adopt (new RackViewController (view.get ()));
}

} // namespace rack
