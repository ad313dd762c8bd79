#include "processor/UnitLatency.h"

#include "processor/HostOutbox.h"
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/ProcessorLink.h"

#include <cmath>

namespace tavok {

using namespace Steinberg;

uint32 UnitLatency::samplesOf (double seconds, double sampleRate)
{
	const double samples = seconds * sampleRate;
	if (!(samples > 0) || !std::isfinite (samples))
		return 0;
	return samples >= double (kMaxInt32) ? uint32 (kMaxInt32) : static_cast<uint32> (std::lround (samples));
}

void UnitLatency::wired (platform::AUAudioUnit* unit, double sampleRate)
{
	wiredSampleRate = sampleRate;
	note (unit);
}

void UnitLatency::observe (platform::AUAudioUnit* unit)
{
	// The unit may outlive the processor: the handler holds the link, and
	// this object lives while the processor does. The unit is the one the
	// observation is of, alive while it calls.
	std::shared_ptr<ProcessorLink> processorLink = link;
	observation = unit->observeValueForKeyPath ("latency", [this, processorLink, unit] {
		if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
		{
			note (unit);
			processor->release ();
		}
	});
}

void UnitLatency::note (platform::AUAudioUnit* unit)
{
	const uint32 samples = samplesOf (unit->latency (), wiredSampleRate.load ());
	if (latencySamples.exchange (samples) != samples)
	{
		outbox.postLatencyChanged ();
		OstrelVST3BridgeProcessor::deliverFromMainQueue (link);
	}
}

} // namespace tavok
