// What the host compensates and waits for: the unit's latency (UnitLatency)
// and tail, in samples at the set-up's rate. A unit that reports neither has none.
#include "processor/OstrelVST3BridgeProcessor.h"

#include "audiounit/BridgeMutex.h"

#include <cmath>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

uint32 PLUGIN_API OstrelVST3BridgeProcessor::getLatencySamples ()
{
	return latency.samples ();
}

uint32 PLUGIN_API OstrelVST3BridgeProcessor::getTailSamples ()
{
	platform::StrongRef<platform::AUAudioUnit> unit;
	double sampleRate = 0;
	{
		// The handle changes once, from null to the unit; the unit is asked outside the lock.
		std::lock_guard<std::mutex> lock (bridgeMutex);
		unit = presence.unitReference ();
		sampleRate = processSetup.sampleRate;
	}
	if (!unit)
		return kNoTail;
	const double tail = unit->tailTime ();
	if (std::isinf (tail) && tail > 0)
		return kInfiniteTail;
	return UnitLatency::samplesOf (tail, sampleRate);
}

} // namespace tavok
