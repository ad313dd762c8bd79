/*
 * Lists the factory presets of both kinds of unit as changes against the initial values, which
 * presetValues turns into full sets. A preset's place in its list is its number in RackUnit and in
 * saved states, so reordering a list changes what old states point to.
 */
#include "Presets.h"

namespace rack {

const std::vector<Preset>& synthPresets ()
{
	static const std::vector<Preset> presets {
	    {"Init", {}},
	    {"Soft Pad", {{kWaveform, 20.f}, {kDetune, 30.f}, {kCutoff, 45.f}, {kAttack, 60.f}, {kRelease, 70.f}, {kLfoRate, 15.f}, {kLfoCutoff, 25.f}}},
	    {"Bright Lead", {{kWaveform, 100.f}, {kDetune, 25.f}, {kCutoff, 90.f}, {kResonance, 50.f}, {kAttack, 0.f}, {kSustain, 90.f}, {kRelease, 15.f}}},
	    {"Arp Pluck", {{kCutoff, 55.f}, {kFilterEnvelope, 80.f}, {kDecay, 20.f}, {kSustain, 0.f}, {kArpeggiator, 100.f}, {kArpRate, 70.f}, {kArpOctaves, 50.f}}},
	};
	return presets;
}

const std::vector<Preset>& effectPresets ()
{
	static const std::vector<Preset> presets {
	    {"Init", {}},
	    {"Slapback", {{kFxDelayTime, 10.f}, {kFxFeedback, 0.f}, {kFxMix, 35.f}}},
	    {"Long Echo", {{kFxDelayTime, 80.f}, {kFxFeedback, 65.f}, {kFxMix, 40.f}}},
	    {"Dark Drive", {{kFxCutoff, 35.f}, {kFxDrive, 60.f}, {kFxMix, 0.f}, {kFxOutput, 55.f}}},
	};
	return presets;
}

// The initial values come first and the changes overwrite them, so Slapback keeps Cutoff at 80.
// Addresses in changes aren't checked and must lie within 1 to 32.
std::array<float, kParameterCount + 1> presetValues (const Preset& preset, const std::array<ParameterSpec, kParameterCount + 1>& specs)
{
	std::array<float, kParameterCount + 1> values {};
	for (int address = 1; address <= kParameterCount; ++address)
		values[address] = specs[address].initial;
	for (const auto& [address, value] : preset.changes)
		values[address] = value;
	return values;
}

} // namespace rack
