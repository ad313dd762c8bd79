// A picture of the rendered waveform, one lane per bus.
#pragma once

#include <string>
#include <vector>

namespace tool {

/** Per bus, the lowest and highest sample of each column's stretch of audio. */
struct WaveformLane
{
	std::string name;
	std::vector<float> low;
	std::vector<float> high;
};

/** Writes a PNG of the lanes to `path`, named `shownAs` in messages; throws host::HostError when it cannot. */
void plotWaveforms (const std::string& path, const std::string& shownAs, const std::vector<WaveformLane>& lanes);

} // namespace tool
