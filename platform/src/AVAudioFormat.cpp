/*
 * Wraps a stream description that is checked once on creation, so a format made through the
 * factory is linear PCM with at least one channel and a positive sample rate.
 */
#include "OstrelPlatform/AVFoundation/AVAudioFormat.h"

#include <cstdio>

namespace platform {

AVAudioFormat::AVAudioFormat (const AudioStreamBasicDescription& description) : asbd (description) {}

StrongRef<AVAudioFormat> AVAudioFormat::initWithStreamDescription (const AudioStreamBasicDescription* description)
{
	// The rate test is a negated "greater than zero" so that NaN is refused as well, which a plain
	// "zero or less" would let through.
	if (!description || description->mFormatID != kAudioFormatLinearPCM ||
	    description->mChannelsPerFrame == 0 || !(description->mSampleRate > 0))
		return nullptr;
	return StrongRef<AVAudioFormat>::adopt (new AVAudioFormat (*description));
}

std::string AVAudioFormat::description () const
{
	char text[160];
	std::snprintf (text, sizeof text, "<AVAudioFormat %p:  %u ch,  %g Hz, %s%s>", static_cast<const void*> (this),
	               asbd.mChannelsPerFrame, asbd.mSampleRate,
	               (asbd.mFormatFlags & kAudioFormatFlagIsFloat) ? "Float32" : "Int",
	               isInterleaved () ? ", interleaved" : ", deinterleaved");
	return text;
}

const char* AVAudioFormat::className () const
{
	return "AVAudioFormat";
}

} // namespace platform
