// Loading, using and unloading the module many times in one process: no
// thread and no pending work of the module outlives it.
#include "support/Bundle.h"
#include "support/ScriptedAudioUnit.h"
#include "support/UnitArrival.h"

#include "processor/LogLines.h"

#include "host/ProcessBuffers.h"
#include "OstrelPlatform/LogCapture.h"
#include "OstrelPlatform/Runtime.h"
#include "OstrelPlatform/dispatch/dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testing_support::ScriptedRack;

namespace {

size_t threadCount ()
{
	size_t count = 0;
	for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
		++count;
	return count;
}

} // namespace

TEST (ModuleLifecycle, LoadUseUnloadManyTimes)
{
	ScriptedRack::instance ().reset ();
	ScriptedRack::instance ().install (ScriptedRack::Delivery::immediately);
	// Measured after the first round: sanitizer runtimes start threads of their own on first use.
	size_t baseline = 0;
	for (int round = 0; round < 25; ++round)
	{
		SCOPED_TRACE (round);
		auto module = testing_support::loadBundle ();
		{
			host::Plugin plugin (*module, module->findClass (round % 2 ? "Ostrel FX" : "Ostrel"));
			plugin.initialize ();
			ProcessSetup setup {kRealtime, kSample32, 64, 48000.0};
			plugin.processor ()->setupProcessing (setup);
			plugin.component ()->setActive (true);
			host::ProcessBuffers buffers (plugin.component (), 64);
			for (int block = 0; block < 4; ++block)
			{
				plugin.processor ()->process (buffers.data (64));
				buffers.advance ();
			}
			plugin.component ()->setActive (false);
			// Released with the unit's view controller possibly still on its way.
		}
		module.reset ();
		if (round == 0)
			baseline = threadCount ();
		EXPECT_EQ (threadCount (), baseline) << "a thread outlived the module";
	}
	ScriptedRack::instance ().reset ();
}

TEST (ModuleLifecycle, UnloadingWhileAnInstantiationHangsReturnsAtOnce)
{
	// The host unloads the module while the rack's unit is still on its way
	// (an extension that hangs): the unload does not wait for it, and the
	// completion that comes later runs in a module still there.
	ScriptedRack::instance ().reset ();
	ScriptedRack::instance ().install (ScriptedRack::Delivery::held);
	auto module = testing_support::loadBundle ();
	{
		host::Plugin plugin (*module, module->findClass ("Ostrel"));
		plugin.initialize ();
	}
	const auto start = std::chrono::steady_clock::now ();
	module.reset ();
	const auto took = std::chrono::steady_clock::now () - start;
	EXPECT_LT (took, std::chrono::seconds (1)) << "the unload waited for the unit";
	ScriptedRack::instance ().release ();
	ASSERT_TRUE (ScriptedRack::instance ().waitForUnits (1));
	EXPECT_TRUE (platform::waitUntilIdle (std::chrono::seconds (10))) << "taken in, its view controller delivered";
	ScriptedRack::instance ().reset ();
}

TEST (ModuleLifecycle, ReloadingWhileAComebackIsDueNeverCrashes)
{
	// The instance's units end one after another, so the next is asked for
	// after a pause; the host closes the instance and unloads the module
	// meanwhile, then loads it again and makes a new instance once the
	// pause is over. Nothing planned for the closed instance runs.
	ScriptedRack::instance ().reset ();
	ScriptedRack::instance ().install (ScriptedRack::Delivery::immediately);
	platform::LogCapture log;
	{
		testing_support::UnitEnds ends ("50");
		auto module = testing_support::loadBundle ();
		{
			host::Plugin plugin (*module, module->findClass ("Ostrel"));
			plugin.initialize ();
			for (int i = 0; i < 500 && log.count (tavok::logline::kUnitWentAway) < 2; ++i)
				std::this_thread::sleep_for (std::chrono::milliseconds (5));
			ASSERT_EQ (log.count (tavok::logline::kUnitWentAway), 2u) << "the second unit ended soon: the third is due after a pause";
		}
		module.reset ();
	}
	// The main run loop goes on (on a Mac it always does): a timer left
	// behind would fire into the unloaded module.
	platform::dispatch_async (platform::dispatch_get_main_queue (), [] {});
	std::this_thread::sleep_for (std::chrono::milliseconds (1500));
	auto module = testing_support::loadBundle ();
	{
		host::Plugin plugin (*module, module->findClass ("Ostrel"));
		plugin.initialize ();
		ASSERT_TRUE (platform::waitUntilIdle (std::chrono::seconds (10)));
		ProcessSetup setup {kRealtime, kSample32, 64, 48000.0};
		plugin.processor ()->setupProcessing (setup);
		ASSERT_EQ (plugin.component ()->setActive (true), kResultOk);
		host::ProcessBuffers buffers (plugin.component (), 64);
		plugin.processor ()->process (buffers.data (64));
		EXPECT_FLOAT_EQ (buffers.channel (kOutput, 0, 0)[0], 0.01f) << "the new instance's unit renders";
		plugin.component ()->setActive (false);
	}
	module.reset ();
	EXPECT_TRUE (platform::waitUntilIdle (std::chrono::seconds (10)));
	ScriptedRack::instance ().reset ();
}
