// Which rack audio unit a processor asks for, and in what format it renders.
#pragma once

#include "OstrelPlatform/AudioToolbox/CoreAudioTypes.h"

namespace tavok {

constexpr platform::OSType kRackManufacturer = platform::FourCC ("TVOK");
constexpr platform::UInt32 kRackComponentFlags = platform::FourCC ("_vst");

/** 'aumu' (instrument) or 'aumf' (effect), with 'auge', 'aug8', 'aufx' or 'auf8'. */
platform::AudioComponentDescription rackComponentDescription (bool isFX, bool is16ch);

/** Stereo 32-bit float, non-interleaved, at `sampleRate`. */
platform::AudioStreamBasicDescription renderFormat (double sampleRate);

} // namespace tavok
