#include "RackUnit.h"

#include "Effect.h"
#include "Parameters.h"
#include "RackView.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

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
	DenormalGuard () : saved (_mm_getcsr ()) { _mm_setcsr (saved | 0x8040); }
	~DenormalGuard () { _mm_setcsr (saved); }

private:
	unsigned saved;
#endif
};

std::string fourCC (OSType code)
{
	std::string text;
	for (int shift = 24; shift >= 0; shift -= 8)
		text += static_cast<char> ((code >> shift) & 0xFF);
	return text;
}

StrongRef<AUAudioUnitBusArray> makeBusses (int count)
{
	AudioStreamBasicDescription asbd {48000.0, kAudioFormatLinearPCM,
	                                  kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved,
	                                  4, 1, 4, 2, 32, 0};
	StrongRef<AVAudioFormat> format = AVAudioFormat::initWithStreamDescription (&asbd);
	std::vector<StrongRef<AUAudioUnitBus>> busses;
	for (int i = 0; i < count; ++i)
		busses.push_back (AUAudioUnitBus::busWithFormat (format.get ()));
	return AUAudioUnitBusArray::arrayWithBusses (std::move (busses));
}

} // namespace

RackUnit::RackUnit (const AudioComponentDescription& description)
: AUAudioUnit (description)
, effect (description.componentType == FourCC ("aumf"))
, busCount (description.componentSubType == FourCC ("aug8") || description.componentSubType == FourCC ("auf8") ? 8 : 1)
, subtype (fourCC (description.componentSubType))
, tree (AUParameterTree::tree ())
{
	inputs = makeBusses (effect ? busCount : 0);
	outputs = makeBusses (busCount);
	const auto& specs = effect ? effectParameters () : synthParameters ();
	for (AUParameterAddress address = 1; address <= kParameterCount; ++address)
	{
		names[address] = specs[address].name;
		parameters[address] = tree->addParameter (address, names[address], 0.f, 100.f, specs[address].initial);
	}
	if (effect)
		engine = std::make_unique<EffectEngine> (busCount, parameters);
	else
		engine = std::make_unique<SynthEngine> (busCount, parameters);
}

RackUnit::~RackUnit () = default;

bool RackUnit::allocateRenderResourcesAndReturnError (NSError** outError)
{
	// The bridge formats bus 0 only; every bus renders at its rate.
	AVAudioFormat* format = outputs->objectAtIndexedSubscript (0)->format ();
	const double sampleRate = format ? format->sampleRate () : 48000.0;
	maxFrames = std::max<AUAudioFrameCount> (1, maximumFramesToRender ());
	busMemory.assign (static_cast<size_t> (busCount) * 2 * maxFrames, 0.f);
	engine->prepare (sampleRate, maxFrames);
	eventCount = 0;
	renderedTime = -1;
	lastBus = -1;
	transport = transportStateBlock ();
	musicalContext = musicalContextBlock ();
	midiOutput = MIDIOutputEventBlock ();
	return AUAudioUnit::allocateRenderResourcesAndReturnError (outError);
}

void RackUnit::deallocateRenderResources ()
{
	// The host's blocks are its own: none is kept once rendering ends.
	transport = nullptr;
	musicalContext = nullptr;
	midiOutput = nullptr;
	AUAudioUnit::deallocateRenderResources ();
}

AURenderBlock RackUnit::renderBlock ()
{
	// Each block keeps the unit alive for as long as someone holds it.
	return makeBlock<AUAudioUnitStatus (AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, NSInteger,
	                                    AudioBufferList*, const AURenderPullInputBlock*)> (
	    [self = StrongRef<RackUnit>::retain (this)] (AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
	                                                 AUAudioFrameCount frames, NSInteger bus, AudioBufferList* output,
	                                                 const AURenderPullInputBlock* pull) {
		    return self->render (flags, timeStamp, frames, bus, output, pull);
	    });
}

AUScheduleParameterBlock RackUnit::scheduleParameterBlock ()
{
	return makeBlock<void (AUEventSampleTime, AUAudioFrameCount, AUParameterAddress, AUValue)> (
	    [self = StrongRef<RackUnit>::retain (this)] (AUEventSampleTime time, AUAudioFrameCount, AUParameterAddress address,
	                                                 AUValue value) {
		    self->schedule ({time, true, address, value, {0, 0, 0}, 0});
	    });
}

AUScheduleMIDIEventBlock RackUnit::scheduleMIDIEventBlock ()
{
	return makeBlock<void (AUEventSampleTime, UInt8, NSInteger, const UInt8*)> (
	    [self = StrongRef<RackUnit>::retain (this)] (AUEventSampleTime time, UInt8, NSInteger length, const UInt8* bytes) {
		    if (!bytes || length < 1)
			    return;
		    Event event {time, false, 0, 0, {bytes[0], length > 1 ? bytes[1] : uint8_t (0), length > 2 ? bytes[2] : uint8_t (0)},
		                 static_cast<uint8_t> (std::min<NSInteger> (length, 3))};
		    self->schedule (event);
	    });
}

void RackUnit::schedule (const Event& event)
{
	if (eventCount < kMaxEvents)
		events[eventCount++] = event;
}

HostTime RackUnit::askHost () const
{
	HostTime host;
	if (musicalContext)
	{
		double tempo = 0;
		double numerator = 0;
		NSInteger denominator = 0;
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
		AUHostTransportStateFlags flags = 0;
		if ((*transport) (&flags, nullptr, nullptr, nullptr))
			host.moving = (flags & AUHostTransportStateMoving) != 0;
	}
	return host;
}

AUAudioUnitStatus RackUnit::renderBlockOfAllBuses (AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                                                   AUAudioFrameCount frames, const AURenderPullInputBlock* pull)
{
	if (frames > maxFrames)
	{
		eventCount = 0;
		return kAudioUnitErr_TooManyFramesToProcess;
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
			StereoAudioBufferList input;
			input.mNumberBuffers = 2;
			input.mBuffers[0] = {1, frames * 4, nullptr};
			input.mBuffers[1] = {1, frames * 4, nullptr};
			if (pull && (*pull) (flags, timeStamp, frames, b, input.list ()) == noErr)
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
		if (event.time >= AUEventSampleTimeImmediate && event.time < AUEventSampleTimeImmediate + kImmediateWindow)
			return std::min<int64_t> (event.time - AUEventSampleTimeImmediate, frames > 0 ? frames - 1 : 0);
		return std::max<int64_t> (event.time - blockStart, 0);
	};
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
		if (at > position)
		{
			engine->process (buffers, position, at);
			position = at;
		}
		const Event& event = events[i];
		if (event.parameter)
		{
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
	return noErr;
}

AUAudioUnitStatus RackUnit::render (AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                                    AUAudioFrameCount frames, NSInteger bus, AudioBufferList* output,
                                    const AURenderPullInputBlock* pull)
{
	if (!timeStamp || !output || bus < 0 || bus >= busCount || maxFrames == 0)
		return kAudioUnitErr_InvalidProperty;
	// All buses of a block are rendered at its first render call; later calls
	// (the same time stamp, a higher bus) take their bus from that.
	if (bus <= lastBus || timeStamp->mSampleTime != renderedTime || frames != renderedFrames)
	{
		const AUAudioUnitStatus status = renderBlockOfAllBuses (flags, timeStamp, frames, pull);
		if (status != noErr)
			return status;
		renderedTime = timeStamp->mSampleTime;
		renderedFrames = frames;
	}
	lastBus = bus;
	for (UInt32 c = 0; c < std::min<UInt32> (2, output->mNumberBuffers); ++c)
	{
		const float* source = busMemory.data () + (static_cast<size_t> (bus) * 2 + c) * maxFrames;
		AudioBuffer& buffer = output->mBuffers[c];
		if (!buffer.mData)
			buffer.mData = const_cast<float*> (source);
		else
			std::memcpy (buffer.mData, source, std::min<size_t> (buffer.mDataByteSize, frames * sizeof (float)));
	}
	return noErr;
}

StrongRef<NSDictionary> RackUnit::fullState () const
{
	std::vector<StrongRef<NSObject>> values;
	for (AUParameterAddress address = 1; address <= kParameterCount; ++address)
		values.push_back (NSNumber::numberWithDouble (tree->parameterWithAddress (address)->value ()));
	return NSDictionary::dictionaryWithEntries ({
	    {"version", NSNumber::numberWithLongLong (kStateVersion)},
	    {"component", StrongRef<NSObject>::adopt (NSString::stringWithUTF8String (subtype))},
	    {"parameters", NSArray::arrayWithObjects (std::move (values))},
	});
}

void RackUnit::setFullState (NSDictionary* state)
{
	auto* values = state ? dynamic_cast<NSArray*> (state->objectForKey ("parameters")) : nullptr;
	if (!values)
		return;
	for (size_t i = 0; i < values->count () && i < kParameterCount; ++i)
		if (auto* number = dynamic_cast<NSNumber*> (values->objectAtIndex (i)))
		{
			const double value = number->doubleValue ();
			if (std::isfinite (value))
				tree->parameterWithAddress (i + 1)->setValue (static_cast<AUValue> (std::clamp (value, 0.0, 100.0)));
		}
}

StrongRef<NSViewController> RackUnit::makeViewController ()
{
	StrongRef<NSView> view = StrongRef<NSView>::adopt (new RackView (CGRectMake (0, 0, 800, 400), tree.get (), names.data ()));
	return StrongRef<NSViewController>::adopt (new RackViewController (view.get ()));
}

} // namespace rack
