// Races between the platform's threads and the host's: run under
// ThreadSanitizer in CI, many times over.
#include "support/BridgeFixture.h"
#include "support/MainThreadHere.h"
#include "support/UnitArrival.h"

#include "parameters/ParameterIds.h"
#include "processor/LogLines.h"

#include "host/ComponentHandler.h"
#include "host/MemoryStream.h"

#include "pluginterfaces/gui/iplugview.h"

#include "OstrelPlatform/AppKit/NSView.h"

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
	EXPECT_EQ (log.count (tavok::logline::kDestroy), static_cast<size_t> (iterations ()));
}

TEST_F (BridgeTest, ConcurrencyTheHostRewiresWhileItsProcessThreadRenders)
{
	// Ardour 7 deactivates and activates on its UI thread (a latency notice)
	// while its process thread goes on calling process: the unit is never
	// rendered while its resources or host blocks change.
	host::Plugin& plugin = make ("Ostrel FX");
	auto unit = activate (plugin, 48000, 64);
	ASSERT_TRUE (unit);
	unit->script.askHost = true;
	std::atomic<bool> stop {false};
	std::thread audio ([&] {
		host::ProcessBuffers buffers (plugin.component (), 64);
		while (!stop)
		{
			plugin.processor ()->process (buffers.data (64));
			buffers.advance ();
		}
	});
	// The unit's record holds a few thousand calls: emptied, it fills again.
	auto rendersMore = [&] {
		unit->renders.clear ();
		for (int i = 0; i < 5000 && unit->renders.size () == 0; ++i)
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
		return unit->renders.size () > 0;
	};
	EXPECT_TRUE (rendersMore ());
	for (int round = 0; round < 10 * iterations (); ++round)
	{
		plugin.component ()->setActive (false);
		plugin.component ()->setActive (true);
	}
	EXPECT_TRUE (rendersMore ()) << "rewired, it renders";
	stop = true;
	audio.join ();
	plugin.component ()->setActive (false);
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
			const platform::AUParameterAutomationEvent event {0, 3, 40.f, 999, 0};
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
	EXPECT_EQ (log.count (tavok::logline::kDestroy), static_cast<size_t> (iterations ()));
}

TEST_F (BridgeTest, ConcurrencyTheHostHearsOfTheRackOnItsOwnThread)
{
	// No editor, so no host run loop: the unit arrives and its view edits
	// parameters on the platform's threads while the host reads and writes
	// parameters on its own. Every component-handler call must come on the
	// host's thread, and no edit may be lost.
	for (int round = 0; round < iterations (); ++round)
	{
		ScriptedRack::instance ().reset ();
		ScriptedRack::instance ().install (ScriptedRack::Delivery::held);
		host::Plugin& plugin = make ("Ostrel");
		auto* handler = new host::ComponentHandler;
		plugin.controller ()->setComponentHandler (handler);
		handler->rereadOnRestart (plugin.controller ());
		constexpr int kEdits = 20;
		std::thread rack ([] {
			ScriptedRack::instance ().release ();
			ASSERT_TRUE (ScriptedRack::instance ().waitForUnits (1));
			ASSERT_TRUE (idle ()); // taken in, its observer registered
			auto unit = ScriptedRack::instance ().lastUnit ();
			for (int i = 0; i < kEdits; ++i)
				unit->emitAutomation ({platform::AUParameterAutomationEvent {0, platform::AUParameterAddress (1 + i % 32), float (i), 999, 0}});
		});
		for (int i = 0; i < 200; ++i)
		{
			plugin.controller ()->getParamNormalized (ParamID (1 + i % 32));
			plugin.controller ()->setParamNormalized (ParamID (33 - 1 - i % 32), 0.5);
		}
		rack.join ();
		ASSERT_TRUE (idle ());
		callThatMayCallBack (plugin);
		const auto edits = handler->edits ();
		EXPECT_EQ (handler->gestures ().size (), size_t (3 * kEdits));
		EXPECT_GE (edits.size () - handler->gestures ().size (), 1u) << "told of the rack's values on arrival";
		for (const host::Edit& edit : edits)
			EXPECT_EQ (edit.thread, std::this_thread::get_id ());
		handler->rereadOnRestart (nullptr);
		plugin.controller ()->setComponentHandler (nullptr);
		handler->release ();
		plugins.clear ();
	}
	ASSERT_TRUE (idle ());
	EXPECT_EQ (log.count (tavok::logline::kDestroy), static_cast<size_t> (iterations ()));
}

TEST_F (BridgeTest, ConcurrencyUnitsComeBackWhileTheHostWorksFromSeveralThreads)
{
	// The unit's extension ends (the system says so twice, as its header
	// warns it may) and a successor comes, while the host processes on its
	// process thread, saves on an autosave thread, sets parameters on a
	// third and has the editor open on its UI thread, which turns its loop.
	// One end is taken in, once; the successor renders; and under
	// ThreadSanitizer no lock is ever taken out of order.
	ScriptedRack::instance ().setFactoryPresets ({"First", "Second"});
	const int rounds = std::max (1, iterations () / 25);
	for (int round = 0; round < rounds; ++round)
	{
		SCOPED_TRACE (round);
		log.clear ();
		testing_support::MainThreadHere mainThread;
		host::Plugin* plugin = nullptr;
		{
			testing_support::UnitEnds ends ("30");
			testing_support::TestSetting notice ("OSTREL_TEST_UNIT_END_NOTICE", "0x2");
			plugin = &make ("Ostrel");
		}
		setup (*plugin, 48000, 64);
		ASSERT_EQ (plugin->component ()->setActive (true), kResultOk);
		IPtr<IPlugView> view = owned (plugin->controller ()->createView ("editor"));
		platform::StrongRef<platform::NSView> parent = platform::NSView::viewWithFrame (platform::CGRectMake (0, 0, 800, 500));
		ASSERT_EQ (view->attached (parent.get (), platform::kPlatformTypeNSView), kResultOk);
		std::atomic<bool> running {true};
		std::atomic<int> sounding {0};
		std::thread process ([&] {
			host::ProcessBuffers buffers (plugin->component (), 64);
			while (running)
			{
				buffers.inputChanges ().add (2, 0, 0.25);
				plugin->processor ()->process (buffers.data (64));
				sounding = buffers.channel (kOutput, 0, 0)[0] != 0.f ? sounding + 1 : 0;
				buffers.advance ();
				std::this_thread::sleep_for (std::chrono::microseconds (300));
			}
		});
		std::thread autosave ([&] {
			while (running)
			{
				host::MemoryStream stream;
				plugin->component ()->getState (&stream);
				std::this_thread::sleep_for (std::chrono::milliseconds (1));
			}
		});
		std::thread controls ([&] {
			for (int i = 0; running; ++i)
			{
				plugin->controller ()->setParamNormalized (ParamID (1 + i % 32), (i % 10) / 10.0);
				if (i % 50 == 0)
					plugin->controller ()->setParamNormalized (tavok::kProgramParameterId, (i / 50) % 2);
				std::this_thread::sleep_for (std::chrono::microseconds (200));
			}
		});
		const bool back = testing_support::MainThreadHere::runUntil (
		    [&] { return log.count (tavok::logline::kUnitWentAway) > 0 && sounding.load () > 20; }, std::chrono::seconds (20));
		testing_support::MainThreadHere::runUntil ([] { return false; }, std::chrono::milliseconds (50));
		running = false;
		process.join ();
		autosave.join ();
		controls.join ();
		EXPECT_TRUE (back) << "the successor renders";
		EXPECT_EQ (log.count (tavok::logline::kUnitWentAway), 1u) << "one end, taken in once";
		view->removed ();
		plugin->component ()->setActive (false);
		plugins.clear ();
	}
}

TEST (Concurrency, AViewControllersPreferredSizeIsSetOnOneThreadAndReadOnAnother)
{
	// A rack's view controller may change its preferred size on a thread of
	// its own while the main queue reads it (the editor following it): every
	// read is a size that was set, never half of one.
	auto view = platform::NSView::viewWithFrame (platform::CGRectMake (0, 0, 10, 10));
	auto controller = platform::NSViewController::viewControllerWithView (view.get ());
	controller->setPreferredContentSize (platform::CGSizeMake (1, 1));
	std::atomic<bool> done {false};
	std::thread rack ([&] {
		for (int i = 0; i < 200 * iterations (); ++i)
			controller->setPreferredContentSize (platform::CGSizeMake (i, i));
		done = true;
	});
	size_t torn = 0;
	while (!done)
	{
		const platform::CGSize size = controller->preferredContentSize ();
		torn += size.width != size.height;
	}
	rack.join ();
	EXPECT_EQ (torn, 0u);
}
