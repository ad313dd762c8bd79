// The rack's factory presets: named sets of parameter values, per kind of unit.
#pragma once

#include "Parameters.h"

#include <utility>
#include <vector>

namespace rack {

struct Preset
{
	const char* name;
	/** Values that differ from the initial ones, by address. */
	std::vector<std::pair<int, float>> changes;
};

const std::vector<Preset>& synthPresets ();
const std::vector<Preset>& effectPresets ();

/** All 32 values of `preset`: the initial values with its changes. */
std::array<float, kParameterCount + 1> presetValues (const Preset& preset, const std::array<ParameterSpec, kParameterCount + 1>& specs);

} // namespace rack
