// Core Audio's records, field by field.
#pragma once

#include "OstrelPlatform/Foundation/NSTypes.h"

#include <cstdint>

namespace platform {

using AudioFormatID = UInt32;
using AudioFormatFlags = UInt32;
using AudioUnitRenderActionFlags = UInt32;
using AUAudioFrameCount = UInt32;
using AUAudioUnitStatus = OSStatus;
using AUEventSampleTime = SInt64;
/** "As soon as possible": in the next render cycle. A caller may add an
    offset of fewer than 4096 frames into that cycle. Other event times are
    sample times on the line of the render time stamp's mSampleTime; a time
    before the cycle is handled as now. */
constexpr AUEventSampleTime AUEventSampleTimeImmediate = static_cast<AUEventSampleTime> (0xFFFFFFFF00000000ull);
using AUParameterAddress = UInt64;
using AUValue = float;
using AUAudioChannelCount = UInt32;
using AudioComponentInstantiationOptions = UInt32;
using OSType = UInt32;

/** A four-character code: the first character is the most significant byte. */
constexpr OSType FourCC (const char (&code)[5])
{
	return (OSType (static_cast<unsigned char> (code[0])) << 24) |
	       (OSType (static_cast<unsigned char> (code[1])) << 16) |
	       (OSType (static_cast<unsigned char> (code[2])) << 8) | OSType (static_cast<unsigned char> (code[3]));
}

constexpr OSStatus noErr = 0;
constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
constexpr OSStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
/** The unit's extension went away (its process crashed or was killed): its blocks answer this from then on. */
constexpr OSStatus kAudioComponentErr_InstanceInvalidated = -66749;

struct AudioComponentDescription
{
	OSType componentType;
	OSType componentSubType;
	OSType componentManufacturer;
	UInt32 componentFlags;
	UInt32 componentFlagsMask;
};

constexpr AudioFormatID kAudioFormatLinearPCM = FourCC ("lpcm");
constexpr AudioFormatFlags kAudioFormatFlagIsFloat = 1u << 0;
constexpr AudioFormatFlags kAudioFormatFlagIsBigEndian = 1u << 1;
constexpr AudioFormatFlags kAudioFormatFlagIsSignedInteger = 1u << 2;
constexpr AudioFormatFlags kAudioFormatFlagIsPacked = 1u << 3;
constexpr AudioFormatFlags kAudioFormatFlagIsNonInterleaved = 1u << 5;

struct AudioStreamBasicDescription
{
	Float64 mSampleRate;
	AudioFormatID mFormatID;
	AudioFormatFlags mFormatFlags;
	UInt32 mBytesPerPacket;
	UInt32 mFramesPerPacket;
	UInt32 mBytesPerFrame;
	UInt32 mChannelsPerFrame;
	UInt32 mBitsPerChannel;
	UInt32 mReserved;
};
static_assert (sizeof (AudioStreamBasicDescription) == 40);

struct SMPTETime
{
	int16_t mSubframes;
	int16_t mSubframeDivisor;
	UInt32 mCounter;
	UInt32 mType;
	UInt32 mFlags;
	int16_t mHours;
	int16_t mMinutes;
	int16_t mSeconds;
	int16_t mFrames;
};

enum : UInt32
{
	kAudioTimeStampSampleTimeValid = 1u << 0,
	kAudioTimeStampHostTimeValid = 1u << 1,
	kAudioTimeStampRateScalarValid = 1u << 2,
	kAudioTimeStampWordClockTimeValid = 1u << 3,
	kAudioTimeStampSMPTETimeValid = 1u << 4,
};

struct AudioTimeStamp
{
	Float64 mSampleTime;
	UInt64 mHostTime;
	Float64 mRateScalar;
	UInt64 mWordClockTime;
	SMPTETime mSMPTETime;
	UInt32 mFlags;
	UInt32 mReserved;
};

struct AudioBuffer
{
	UInt32 mNumberChannels;
	UInt32 mDataByteSize;
	void* mData;
};

/** As in Core Audio, declared with one buffer; lists of more buffers are
    laid out with the further buffers following the first. */
struct AudioBufferList
{
	UInt32 mNumberBuffers;
	AudioBuffer mBuffers[1];
};

/** An AudioBufferList with room for two buffers, for stereo on the stack. */
struct StereoAudioBufferList
{
	UInt32 mNumberBuffers;
	AudioBuffer mBuffers[2];

	AudioBufferList* list () { return reinterpret_cast<AudioBufferList*> (this); }
};

using AUParameterAutomationEventType = UInt32;
enum : AUParameterAutomationEventType
{
	AUParameterAutomationEventTypeValue = 0,
	AUParameterAutomationEventTypeTouch = 1,
	AUParameterAutomationEventTypeRelease = 2,
};

struct AUParameterAutomationEvent
{
	UInt64 hostTime;
	AUParameterAddress address;
	AUValue value;
	AUParameterAutomationEventType eventType;
	UInt64 reserved;
};
static_assert (sizeof (AUParameterAutomationEvent) == 32);

using AUHostTransportStateFlags = NSUInteger;
enum : AUHostTransportStateFlags
{
	AUHostTransportStateChanged = 1,
	AUHostTransportStateMoving = 2,
	AUHostTransportStateRecording = 4,
	AUHostTransportStateCycling = 8,
};

} // namespace platform
