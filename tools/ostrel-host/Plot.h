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

/** False where the tool is built without cairo (macOS): --plot is refused there. */
bool canPlot ();

/** Writes a PNG of the lanes to `path`, named `shownAs` in messages: one lane
    per bus with its full-scale marks, `seconds` of audio across, marked in
    seconds along the bottom. Throws host::HostError when it cannot. */
void plotWaveforms (const std::string& path, const std::string& shownAs, const std::vector<WaveformLane>& lanes,
                    double seconds);

} // namespace tool
