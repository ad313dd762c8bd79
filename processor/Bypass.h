// Soft bypass: while the bypass parameter is on, an effect passes its input
// to its output delayed by exactly the latency the plug-in reports (so the
// host's delay compensation stays aligned) and an instrument falls silent;
// both edges are crossfaded over about 10 ms. The unit is told once the
// output is all bypass, and again as soon as it is wanted back. Audio
// thread, except where a method says otherwise; allocates nothing.
#pragma once

#include "audiounit/RenderBlocks.h"
#include "processor/HostBuses.h"

#include "OstrelPlatform/dispatch/dispatch.h"

#include "pluginterfaces/vst/vsttypes.h"

#include <atomic>

namespace tavok {

class Bypass
{
public:
	/** Any thread: whether the host wants the plug-in bypassed. */
	void want (bool bypassed) { wanted.store (bypassed, std::memory_order_relaxed); }
	bool isWanted () const { return wanted.load (std::memory_order_relaxed); }

	/** Control side: `source` is merged when the unit is to be told; what
	    it is to be told is unitShouldBypass (). */
	void tellUnitThrough (platform::dispatch_source_t source) { tellUnit = source; }
	bool unitShouldBypass () const { return unitBypassed.load (std::memory_order_relaxed); }

	/** A block begins: what the host wants holds for all of it. */
	void beginBlock () { wantedNow = isWanted (); }
	/** Before the render: an effect's input enters the delay (the host's
	    buffers may be its outputs too). Without latency, and with input
	    buffers of the host's own, nothing needs keeping: the outputs are
	    mixed from the inputs themselves. */
	void takeInput (const HostBuses& inputs, const HostBuses& outputs, BypassDelay* delay, Steinberg::int32 numSamples);
	/** After the render: the outputs as bypass has them now. */
	void mixOutputs (const HostBuses& outputs, const HostBuses& inputs, const BypassDelay* delay, Steinberg::int32 numSamples,
	                 double sampleRate);

private:
	std::atomic<bool> wanted {false};
	std::atomic<bool> unitBypassed {false};
	platform::dispatch_source_t tellUnit = nullptr;
	// The processed signal's share of the output: 1 not bypassed, 0 bypassed.
	float processed = 1.f;
	// This block's input was kept in the delay (else it is read where the host put it).
	bool inputKept = false;
	bool wantedNow = false;
};

} // namespace tavok
