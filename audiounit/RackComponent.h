// Which rack audio unit a processor asks for, and in what format it renders.
#pragma once

#include "AudioToolbox/CoreAudioTypes.h"

namespace tavok {

constexpr OSType kRackManufacturer = FourCC ("TVOK");
constexpr UInt32 kRackComponentFlags = FourCC ("_vst");

/** 'aumu' (instrument) or 'aumf' (effect), with 'auge', 'aug8', 'aufx' or 'auf8'. */
AudioComponentDescription rackComponentDescription (bool isFX, bool is16ch);

/** Stereo 32-bit float, non-interleaved, at `sampleRate`. */
AudioStreamBasicDescription renderFormat (double sampleRate);

} // namespace tavok
