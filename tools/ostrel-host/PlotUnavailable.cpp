// Builds without cairo (macOS) write no plots.
#include "ostrel-host/Plot.h"

#include <stdexcept>

namespace tool {

bool canPlot ()
{
	return false;
}

void plotWaveforms (const std::string&, const std::string&, const std::vector<WaveformLane>&, double)
{
	throw std::logic_error ("plotWaveforms: this build writes no plots");
}

} // namespace tool
