#include "audiounit/RackComponent.h"

#include <cstring>

namespace tavok {

AudioComponentDescription rackComponentDescription (bool isFX, bool is16ch)
{
	AudioComponentDescription description {};
	description.componentType = isFX ? FourCC ("aumf") : FourCC ("aumu");
	if (isFX)
		description.componentSubType = is16ch ? FourCC ("auf8") : FourCC ("aufx");
	else
		description.componentSubType = is16ch ? FourCC ("aug8") : FourCC ("auge");
	description.componentManufacturer = kRackManufacturer;
	description.componentFlags = kRackComponentFlags;
	description.componentFlagsMask = 0;
	return description;
}

AudioStreamBasicDescription renderFormat (double sampleRate)
{
	AudioStreamBasicDescription format;
	std::memset (&format, 0, sizeof format);
	format.mSampleRate = sampleRate;
	format.mFormatID = kAudioFormatLinearPCM;
	format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
	format.mBytesPerPacket = 4;
	format.mFramesPerPacket = 1;
	format.mBytesPerFrame = 4;
	format.mChannelsPerFrame = 2;
	format.mBitsPerChannel = 32;
	format.mReserved = 0;
	return format;
}

} // namespace tavok
