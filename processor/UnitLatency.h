// What the host compensates: the unit's latency in samples at the rate it
// was wired at, followed as the unit changes it (key-value observing). The
// host hears of a change through the outbox, never from inside the call
// that made it.
#pragma once

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"
#include "OstrelPlatform/Foundation/NSKeyValueObserving.h"

#include "pluginterfaces/base/ftypes.h"

#include <atomic>
#include <memory>

namespace tavok {

class HostOutbox;
struct ProcessorLink;

class UnitLatency
{
public:
	UnitLatency (HostOutbox& outbox, std::shared_ptr<ProcessorLink> link) : outbox (outbox), link (std::move (link)) {}

	/** What the host is told; any thread. */
	Steinberg::uint32 samples () const { return latencySamples.load (); }
	/** The unit was wired at `sampleRate`: the latency it reports holds for
	    the resources it allocated. */
	void wired (platform::AUAudioUnit* unit, double sampleRate);
	/** Hears the unit's latency changes from now on. */
	void observe (platform::AUAudioUnit* unit);
	/** The observation, taken back by whoever withdraws from the unit. */
	platform::StrongRef<platform::NSKeyValueObservation> withdraw () { return std::move (observation); }

	/** Seconds as whole samples, rounded; what is not a finite, positive count is 0. */
	static Steinberg::uint32 samplesOf (double seconds, double sampleRate);

private:
	/** Any thread, bridgeMutex perhaps held (a unit announcing a change
	    while it takes a state): only atomics here, the outbox and the main queue. */
	void note (platform::AUAudioUnit* unit);

	HostOutbox& outbox;
	std::shared_ptr<ProcessorLink> link;
	std::atomic<Steinberg::uint32> latencySamples {0};
	std::atomic<double> wiredSampleRate {0.0};
	platform::StrongRef<platform::NSKeyValueObservation> observation;
};

} // namespace tavok
