// What the host compensates and waits for: the unit's latency and tail, in
// samples at the set-up's rate. A unit that reports neither has none.
#include "processor/OstrelVST3BridgeProcessor.h"

#include "audiounit/BridgeMutex.h"

#include <cmath>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

/** Seconds as whole samples, rounded; what is not a finite, positive count is 0. */
uint32 samplesOf (double seconds, double sampleRate)
{
	const double samples = seconds * sampleRate;
	if (!(samples > 0) || !std::isfinite (samples))
		return 0;
	return samples >= double (kMaxInt32) ? uint32 (kMaxInt32) : static_cast<uint32> (std::lround (samples));
}

} // namespace

uint32 PLUGIN_API OstrelVST3BridgeProcessor::getLatencySamples ()
{
	return latencySamples.load ();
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
	return samplesOf (tail, sampleRate);
}

void OstrelVST3BridgeProcessor::observeLatency (platform::AUAudioUnit* unit)
{
	// The unit may outlive this processor: the handler holds the link.
	std::shared_ptr<ProcessorLink> processorLink = link;
	latencyObservation = unit->observeValueForKeyPath ("latency", [processorLink] {
		if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
		{
			processor->noteLatency ();
			processor->release ();
		}
	});
}

void OstrelVST3BridgeProcessor::noteLatency ()
{
	// Any thread, bridgeMutex perhaps held (a unit announcing a change while
	// it takes a state): only atomics here, the outbox and the main queue.
	// The unit was here before the observation began, and stays.
	const uint32 samples = samplesOf (presence.unit ()->latency (), wiredSampleRate.load ());
	if (latencySamples.exchange (samples) != samples)
	{
		hostOutbox.postLatencyChanged ();
		deliverFromMainQueue ();
	}
}

} // namespace tavok
