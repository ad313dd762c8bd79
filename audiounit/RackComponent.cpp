/*
 * Describes the rack unit in platform terms: which component to look for, chosen by two flags, and
 * a stream format in which only the sample rate varies.
 */
#include "audiounit/RackComponent.h"

#include <cstring>

namespace tavok {

platform::AudioComponentDescription rackComponentDescription (bool isFX, bool is16ch)
{
	platform::AudioComponentDescription description {};
	description.componentType = isFX ? platform::FourCC ("aumf") : platform::FourCC ("aumu");
	// Type and subtype must agree: isFX without is16ch gives 'aumf' with 'aufx'.
	if (isFX)
		description.componentSubType = is16ch ? platform::FourCC ("auf8") : platform::FourCC ("aufx");
	else
		description.componentSubType = is16ch ? platform::FourCC ("aug8") : platform::FourCC ("auge");
	description.componentManufacturer = kRackManufacturer;
	description.componentFlags = kRackComponentFlags;
	description.componentFlagsMask = 0;
	return description;
}

platform::AudioStreamBasicDescription renderFormat (double sampleRate)
{
	platform::AudioStreamBasicDescription format;
	std::memset (&format, 0, sizeof format);
	format.mSampleRate = sampleRate;
	format.mFormatID = platform::kAudioFormatLinearPCM;
	format.mFormatFlags = platform::kAudioFormatFlagIsFloat | platform::kAudioFormatFlagIsPacked | platform::kAudioFormatFlagIsNonInterleaved;
	// Non-interleaved buffers hold one channel each, so the byte sizes count one 4-byte sample (32
	// bits / 8) although the format has 2 channels.
	format.mBytesPerPacket = 4;
	format.mFramesPerPacket = 1;
	format.mBytesPerFrame = 4;
	format.mChannelsPerFrame = 2;
	format.mBitsPerChannel = 32;
	format.mReserved = 0;
	return format;
}

} // namespace tavok
