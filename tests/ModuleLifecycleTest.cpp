// Loading, using and unloading the module many times in one process: no
// thread and no pending work of the module outlives it.
#include "support/Bundle.h"
#include "support/ScriptedAudioUnit.h"

#include "host/ProcessBuffers.h"
#include "OstrelPlatform/Runtime.h"

#include <gtest/gtest.h>

#include <filesystem>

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
