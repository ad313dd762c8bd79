#include "BlockTrampolines.h"

#include <cstddef>
#include <memory>

// The platform's Core Audio records are the system's, field for field.
#define SAME_LAYOUT(type, field)                                                                         \
	static_assert (offsetof (platform::type, field) == offsetof (::type, field), #type "." #field)
static_assert (sizeof (platform::AudioTimeStamp) == sizeof (::AudioTimeStamp));
SAME_LAYOUT (AudioTimeStamp, mSampleTime);
SAME_LAYOUT (AudioTimeStamp, mHostTime);
SAME_LAYOUT (AudioTimeStamp, mFlags);
static_assert (sizeof (platform::AudioBufferList) == sizeof (::AudioBufferList));
SAME_LAYOUT (AudioBufferList, mBuffers);
static_assert (sizeof (platform::AudioBuffer) == sizeof (::AudioBuffer));
SAME_LAYOUT (AudioBuffer, mDataByteSize);
SAME_LAYOUT (AudioBuffer, mData);
static_assert (sizeof (platform::AudioStreamBasicDescription) == sizeof (::AudioStreamBasicDescription));
static_assert (sizeof (platform::AudioComponentDescription) == sizeof (::AudioComponentDescription));
static_assert (sizeof (platform::AUParameterAutomationEvent) == sizeof (::AUParameterAutomationEvent));
SAME_LAYOUT (AUParameterAutomationEvent, value);
SAME_LAYOUT (AUParameterAutomationEvent, eventType);
static_assert (platform::AUEventSampleTimeImmediate == ::AUEventSampleTimeImmediate);
#undef SAME_LAYOUT

// Objective-C's BOOL, which is not the platform's bool on x86_64.
using ObjCBool = ::BOOL;

namespace platform {
namespace {

/** One retain on a block of the system's, shared by the copies of the closure holding it. */
using HeldBlock = std::shared_ptr<const void>;

HeldBlock hold (id block)
{
	return HeldBlock (CFBridgingRetain (block), CFRelease);
}

// The trampolines: each takes the block as a plain pointer, so that calling
// it neither retains nor releases it.
AUAudioUnitStatus callRender (const void* block, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp,
                              AUAudioFrameCount frames, NSInteger bus, AudioBufferList* data,
                              const AURenderPullInputBlock* pullInput)
{
	__unsafe_unretained ::AURenderBlock render = (__bridge ::AURenderBlock) block;
	auto* nativeFlags = reinterpret_cast<::AudioUnitRenderActionFlags*> (flags);
	auto* nativeTimestamp = reinterpret_cast<const ::AudioTimeStamp*> (timestamp);
	auto* nativeData = reinterpret_cast<::AudioBufferList*> (data);
	if (!pullInput)
		return render (nativeFlags, nativeTimestamp, frames, bus, nativeData, nil);
	// A stack block, passed straight on: valid for this call, never copied.
	return render (nativeFlags, nativeTimestamp, frames, bus, nativeData,
	               ^AUAudioUnitStatus (::AudioUnitRenderActionFlags* pullFlags, const ::AudioTimeStamp* pullTimestamp,
	                                   ::AUAudioFrameCount pullFrames, NSInteger pullBus, ::AudioBufferList* pullData) {
		               return (*pullInput) (reinterpret_cast<AudioUnitRenderActionFlags*> (pullFlags),
		                                    reinterpret_cast<const AudioTimeStamp*> (pullTimestamp), pullFrames, pullBus,
		                                    reinterpret_cast<AudioBufferList*> (pullData));
	               });
}

void callScheduleParameter (const void* block, AUEventSampleTime time, AUAudioFrameCount ramp,
                            AUParameterAddress address, AUValue value)
{
	__unsafe_unretained ::AUScheduleParameterBlock schedule = (__bridge ::AUScheduleParameterBlock) block;
	schedule (time, ramp, address, value);
}

void callScheduleMIDI (const void* block, AUEventSampleTime time, UInt8 cable, NSInteger length, const UInt8* bytes)
{
	__unsafe_unretained ::AUScheduleMIDIEventBlock schedule = (__bridge ::AUScheduleMIDIEventBlock) block;
	schedule (time, cable, length, bytes);
}

} // namespace

AURenderBlock platformRenderBlock (::AURenderBlock block)
{
	if (!block)
		return nullptr;
	return makeBlock<AUAudioUnitStatus (AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount,
	                                    NSInteger, AudioBufferList*, const AURenderPullInputBlock*)> (
	    [held = hold (block)] (AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp,
	                           AUAudioFrameCount frames, NSInteger bus, AudioBufferList* data,
	                           const AURenderPullInputBlock* pullInput) {
		    return callRender (held.get (), flags, timestamp, frames, bus, data, pullInput);
	    });
}

AUScheduleParameterBlock platformScheduleParameterBlock (::AUScheduleParameterBlock block)
{
	if (!block)
		return nullptr;
	return makeBlock<void (AUEventSampleTime, AUAudioFrameCount, AUParameterAddress, AUValue)> (
	    [held = hold (block)] (AUEventSampleTime time, AUAudioFrameCount ramp, AUParameterAddress address,
	                           AUValue value) { callScheduleParameter (held.get (), time, ramp, address, value); });
}

AUScheduleMIDIEventBlock platformScheduleMIDIEventBlock (::AUScheduleMIDIEventBlock block)
{
	if (!block)
		return nullptr;
	return makeBlock<void (AUEventSampleTime, UInt8, NSInteger, const UInt8*)> (
	    [held = hold (block)] (AUEventSampleTime time, UInt8 cable, NSInteger length, const UInt8* bytes) {
		    callScheduleMIDI (held.get (), time, cable, length, bytes);
	    });
}

::AUHostTransportStateBlock nativeTransportStateBlock (AUHostTransportStateBlock block)
{
	if (!block)
		return nil;
	return ^ObjCBool (::AUHostTransportStateFlags* flags, double* samplePosition, double* cycleStart, double* cycleEnd) {
	  return (*block) (reinterpret_cast<AUHostTransportStateFlags*> (flags), samplePosition, cycleStart, cycleEnd)
	             ? YES
	             : NO;
	};
}

::AUHostMusicalContextBlock nativeMusicalContextBlock (AUHostMusicalContextBlock block)
{
	if (!block)
		return nil;
	return ^ObjCBool (double* tempo, double* numerator, NSInteger* denominator, double* beatPosition,
	              NSInteger* sampleOffsetToNextBeat, double* measureDownbeat) {
	  return (*block) (tempo, numerator, denominator, beatPosition, sampleOffsetToNextBeat, measureDownbeat) ? YES : NO;
	};
}

::AUMIDIOutputEventBlock nativeMIDIOutputEventBlock (AUMIDIOutputEventBlock block)
{
	if (!block)
		return nil;
	return ^OSStatus (::AUEventSampleTime time, uint8_t cable, NSInteger length, const uint8_t* bytes) {
	  return (*block) (time, cable, length, bytes);
	};
}

} // namespace platform
