/*
 * Builds two tables of parameter names and initial values, one for the synthesizer and one for the
 * effect, indexed by address. Each is filled once, at the first call, and the same table is
 * returned by reference from then on.
 */
#include "Parameters.h"

namespace rack {

const std::array<ParameterSpec, kParameterCount + 1>& synthParameters ()
{
	static const std::array<ParameterSpec, kParameterCount + 1> specs = [] {
		std::array<ParameterSpec, kParameterCount + 1> s {};
		// Fills index 0 too, so an address not named below still has a name to show and starts at
		// 0.
		for (auto& spec : s)
			spec = {"Spare", 0.f};
		s[kWaveform] = {"Waveform", 0.f};
		s[kDetune] = {"Detune", 10.f};
		s[kCutoff] = {"Cutoff", 70.f};
		s[kResonance] = {"Resonance", 20.f};
		s[kFilterEnvelope] = {"Filter Env", 40.f};
		s[kAttack] = {"Attack", 5.f};
		s[kDecay] = {"Decay", 40.f};
		s[kSustain] = {"Sustain", 70.f};
		s[kRelease] = {"Release", 30.f};
		s[kLfoRate] = {"LFO Rate", 30.f};
		s[kLfoPitch] = {"LFO Pitch", 0.f};
		s[kLfoCutoff] = {"LFO Cutoff", 0.f};
		s[kVolume] = {"Volume", 70.f};
		s[kArpeggiator] = {"Arpeggiator", 0.f};
		s[kArpRate] = {"Arp Rate", 50.f};
		s[kArpOctaves] = {"Arp Octaves", 0.f};
		s[kArpGate] = {"Arp Gate", 50.f};
		s[kBendRange] = {"Bend Range", 8.3333f};
		return s;
	}();
	return specs;
}

const std::array<ParameterSpec, kParameterCount + 1>& effectParameters ()
{
	static const std::array<ParameterSpec, kParameterCount + 1> specs = [] {
		std::array<ParameterSpec, kParameterCount + 1> s {};
		for (auto& spec : s)
			spec = {"Spare", 0.f};
		s[kFxCutoff] = {"Cutoff", 80.f};
		s[kFxResonance] = {"Resonance", 10.f};
		s[kFxDrive] = {"Drive", 0.f}; // the first sound a user hears is not clipped
		// 50 is one beat in delayBeats.
		s[kFxDelayTime] = {"Delay Time", 50.f};
		s[kFxFeedback] = {"Feedback", 30.f};
		s[kFxMix] = {"Mix", 30.f};
		// EffectChannel's gain is (70 / 70) squared = 1 here.
		s[kFxOutput] = {"Output", 70.f};
		return s;
	}();
	return specs;
}

} // namespace rack
