// Races between the platform's threads and the host's: run under
// ThreadSanitizer in CI, many times over.
#include "support/BridgeFixture.h"

#include "host/ComponentHandler.h"

#include <atomic>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testing_support::BridgeTest;
using testing_support::ScriptedRack;

namespace {

int iterations ()
{
	const char* text = std::getenv ("OSTREL_RACE_ITERATIONS");
	return text ? std::max (1, std::atoi (text)) : 20;
}

} // namespace

TEST_F (BridgeTest, ConcurrencyUnitArrivesWhileTheHostDrives)
{
	for (int round = 0; round < iterations (); ++round)
	{
		ScriptedRack::instance ().reset ();
		ScriptedRack::instance ().install (ScriptedRack::Delivery::held);
		host::Plugin& plugin = make (round % 2 ? "Ostrel FX 16ch" : "Ostrel");
		setup (plugin, 48000, 64);
		ASSERT_EQ (plugin.component ()->setActive (true), kResultOk);
		host::ProcessBuffers buffers (plugin.component (), 64);
		std::thread arrival ([] { ScriptedRack::instance ().release (); });
		for (int block = 0; block < 200; ++block)
		{
			buffers.inputChanges ().add (1, 0, 0.5);
			plugin.processor ()->process (buffers.data (64));
			buffers.advance ();
			if (block == 100)
			{
				plugin.component ()->setActive (false);
				plugin.component ()->setActive (true);
			}
		}
		arrival.join ();
		plugin.component ()->setActive (false);
		plugins.clear (); // destroyed while the unit's view controller may still be on its way
	}
	ASSERT_TRUE (idle ());
	EXPECT_EQ (log.count ("DESTROY"), static_cast<size_t> (iterations ()));
}

TEST_F (BridgeTest, ConcurrencyAutomationRacesDestruction)
{
	for (int round = 0; round < iterations (); ++round)
	{
		host::Plugin& plugin = make ("Ostrel");
		auto unit = this->unit ();
		ASSERT_TRUE (unit);
		auto* handler = new host::ComponentHandler;
		plugin.controller ()->setComponentHandler (handler);
		std::atomic<bool> stop {false};
		std::thread view ([&] {
			const AUParameterAutomationEvent event {0, 3, 40.f, 999, 0};
			while (!stop)
				unit->emitAutomation ({event});
		});
		std::this_thread::sleep_for (std::chrono::milliseconds (2));
		plugins.clear (); // the host goes while automation steps are queued
		stop = true;
		view.join ();
		ASSERT_TRUE (idle ());
		handler->release ();
	}
	EXPECT_EQ (log.count ("DESTROY"), static_cast<size_t> (iterations ()));
}
