// The rack's parameters: addresses 1 to 32, values 0 to 100.
#pragma once

#include <array>

namespace rack {

constexpr int kParameterCount = 32;

// Synthesizer.
enum SynthParameter
{
	kWaveform = 1,
	kDetune,
	kCutoff,
	kResonance,
	kFilterEnvelope,
	kAttack,
	kDecay,
	kSustain,
	kRelease,
	kLfoRate,
	kLfoPitch,
	kLfoCutoff,
	kVolume,
	kArpeggiator,
	kArpRate,
	kArpOctaves,
	kArpGate,
	kBendRange,
};

// Effect.
enum EffectParameter
{
	kFxCutoff = 1,
	kFxResonance,
	kFxDrive,
	kFxDelayTime,
	kFxFeedback,
	kFxMix,
	kFxOutput,
};

struct ParameterSpec
{
	const char* name;
	float initial;
};

/** Names and initial values by address (index 0 unused); unnamed addresses are spare. */
const std::array<ParameterSpec, kParameterCount + 1>& synthParameters ();
const std::array<ParameterSpec, kParameterCount + 1>& effectParameters ();

} // namespace rack
