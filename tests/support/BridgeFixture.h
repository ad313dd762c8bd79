// A module loaded as a host loads it, with the scripted rack installed.
#pragma once

#include "Bundle.h"
#include "ScriptedAudioUnit.h"

#include "host/MemoryStream.h"
#include "host/ProcessBuffers.h"

#include "OstrelPlatform/LogCapture.h"
#include "OstrelPlatform/Runtime.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace testing_support {

class BridgeTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		ScriptedRack::instance ().reset ();
		ScriptedRack::instance ().install (ScriptedRack::Delivery::immediately);
	}

	void TearDown () override
	{
		plugins.clear ();
		ScriptedRack::instance ().release ();
		EXPECT_TRUE (platform::waitUntilIdle (std::chrono::seconds (10)));
		ScriptedRack::instance ().reset ();
	}

	host::Plugin& make (const char* className, bool initialize = true)
	{
		plugins.push_back (std::make_unique<host::Plugin> (*module, module->findClass (className)));
		if (initialize)
			plugins.back ()->initialize ();
		return *plugins.back ();
	}

	static bool idle () { return platform::waitUntilIdle (std::chrono::seconds (10)); }

	static platform::StrongRef<ScriptedAudioUnit> unit ()
	{
		EXPECT_TRUE (idle ());
		return ScriptedRack::instance ().lastUnit ();
	}

	static void setup (host::Plugin& plugin, double sampleRate, Steinberg::int32 maxBlock)
	{
		Steinberg::Vst::ProcessSetup setup {Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, maxBlock, sampleRate};
		ASSERT_EQ (plugin.processor ()->setupProcessing (setup), Steinberg::kResultOk);
	}

	/** A call after which the plug-in may call into the host (getState):
	    what the rack had to tell the host is delivered at its end. */
	static void callThatMayCallBack (host::Plugin& plugin)
	{
		host::MemoryStream stream;
		EXPECT_EQ (plugin.component ()->getState (&stream), Steinberg::kResultOk);
	}

	/** Set up, activate, and wait for the unit to be wired. */
	static platform::StrongRef<ScriptedAudioUnit> activate (host::Plugin& plugin, double sampleRate = 48000,
	                                              Steinberg::int32 maxBlock = 512)
	{
		setup (plugin, sampleRate, maxBlock);
		EXPECT_EQ (plugin.component ()->setActive (true), Steinberg::kResultOk);
		return unit ();
	}

	platform::LogCapture log;
	std::unique_ptr<host::Module> module = loadBundle ();
	std::vector<std::unique_ptr<host::Plugin>> plugins;
};

} // namespace testing_support
