// What the host compensates and waits for, and how it renders: the unit's
// latency, its tail, and offline rendering, through the built module.
#include "support/BridgeFixture.h"

#include "host/ComponentHandler.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testing_support::BridgeTest;

TEST_F (BridgeTest, TheUnitRendersOfflineWhenTheHostDoes)
{
	for (int32 mode : {kRealtime, kPrefetch, kOffline, kRealtime})
	{
		SCOPED_TRACE (mode);
		host::Plugin& plugin = make ("Ostrel");
		ProcessSetup setup {mode, kSample32, 256, 48000};
		ASSERT_EQ (plugin.processor ()->setupProcessing (setup), kResultOk);
		ASSERT_EQ (plugin.component ()->setActive (true), kResultOk);
		auto unit = this->unit ();
		ASSERT_TRUE (unit);
		EXPECT_EQ (unit->offlineAtAllocation.load (), mode == kOffline) << "set before it allocates";
		plugin.component ()->setActive (false);
	}
}

TEST_F (BridgeTest, TheUnitsLatencyAndTailInSamples)
{
	host::Plugin& plugin = make ("Ostrel FX");
	auto* handler = new host::ComponentHandler;
	plugin.controller ()->setComponentHandler (handler);
	auto unit = activate (plugin, 44100, 256);
	ASSERT_TRUE (unit);
	IAudioProcessor* processor = plugin.processor ();
	EXPECT_EQ (processor->getLatencySamples (), 0u);
	EXPECT_EQ (processor->getTailSamples (), kNoTail);

	// A change the unit announces on a thread of its own, while the host is in
	// no call: the value at once, the host told at its next call that may be
	// called back, and only of a change.
	auto latencyRestarts = [&] {
		size_t count = 0;
		for (const host::Edit& edit : handler->edits ())
			if (edit.kind == host::Edit::restart && (int32 (edit.value) & kLatencyChanged))
			{
				EXPECT_FALSE (edit.nested);
				++count;
			}
		return count;
	};
	std::thread ([&] { unit->announceLatency (0.01); }).join ();
	EXPECT_EQ (processor->getLatencySamples (), 441u) << "10 ms at 44.1 kHz";
	EXPECT_EQ (latencyRestarts (), 0u) << "not from the unit's thread";
	callThatMayCallBack (plugin);
	EXPECT_EQ (latencyRestarts (), 1u);
	std::thread ([&] { unit->announceLatency (0.01); }).join ();
	callThatMayCallBack (plugin);
	EXPECT_EQ (latencyRestarts (), 1u) << "the same latency again is no change";
	// A new rate counts from the next wiring.
	plugin.component ()->setActive (false);
	setup (plugin, 96000, 256);
	plugin.component ()->setActive (true);
	EXPECT_EQ (processor->getLatencySamples (), 960u);
	EXPECT_EQ (latencyRestarts (), 1u) << "never from inside setActive";
	callThatMayCallBack (plugin);
	EXPECT_EQ (latencyRestarts (), 2u);

	struct Tail { double seconds; uint32 samples; };
	for (const Tail& tail : {Tail {1.5, 144000}, Tail {std::numeric_limits<double>::infinity (), kInfiniteTail},
	                         Tail {-1, kNoTail}, Tail {std::nan (""), kNoTail}, Tail {1e12, uint32 (kMaxInt32)}})
	{
		unit->reportedTail = tail.seconds;
		EXPECT_EQ (processor->getTailSamples (), tail.samples) << tail.seconds;
	}
	plugin.component ()->setActive (false);
	plugin.controller ()->setComponentHandler (nullptr);
	handler->release ();
}
