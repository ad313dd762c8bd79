// An audio format, as AVFoundation's AVAudioFormat.
#pragma once

#include "OstrelPlatform/AudioToolbox/CoreAudioTypes.h"
#include "OstrelPlatform/Foundation/NSObject.h"
#include "OstrelPlatform/Foundation/StrongRef.h"

namespace platform {

class OSTREL_PLATFORM_API AVAudioFormat : public NSObject
{
public:
	/** Null for a description no audio unit can use (not linear PCM, no channels, no rate). */
	static StrongRef<AVAudioFormat> initWithStreamDescription (const AudioStreamBasicDescription* description);

	const AudioStreamBasicDescription* streamDescription () const { return &asbd; }
	double sampleRate () const { return asbd.mSampleRate; }
	AUAudioChannelCount channelCount () const { return asbd.mChannelsPerFrame; }
	bool isInterleaved () const { return (asbd.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0; }
	std::string description () const override;
	const char* className () const override;

private:
	explicit AVAudioFormat (const AudioStreamBasicDescription& description);
	AudioStreamBasicDescription asbd;
};

} // namespace platform
