// Opening a project: N instances created and restored one after another, as
// Ardour 7 loads a session (create, initialize, read the parameters, restore,
// read the parameters again), with the rack's units arriving late by a set
// delay, or never (-1: an extension that hangs). Reports the time per
// project and per instance, the longest host call, and how many instances
// read their restored value right after the restore.
#include "parameters/ParameterIds.h"

#include "host/MemoryStream.h"
#include "host/Module.h"
#include "host/Plugin.h"

#include "OstrelPlatform/Runtime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr ParamID kProgram = tavok::kProgramParameterId;
constexpr ParamID kCutoff = 3;

/** A module of its own: the classes' presets are learnt anew, as in a new
    host process (unless another benchmark of this run still holds the
    bundle, which keeps them: then only the first instance differs). */
std::unique_ptr<host::Module> freshModule ()
{
	return host::Module::load (OSTREL_BENCH_BUNDLE);
}

/** The state of an instance on program 2 ("Bright Lead"), and its cutoff. */
std::vector<uint8_t> savedProject (host::Module& module, double& cutoff)
{
	host::Plugin plugin (module, module.findClass ("Ostrel"));
	plugin.initialize ();
	plugin.controller ()->getParameterCount ();
	plugin.controller ()->setParamNormalized (kProgram, 2.0 / 3.0);
	// Saved once the unit came and took the program, as a project is: where
	// another benchmark of this run holds the bundle, the presets are known
	// and nothing above waited for the unit.
	platform::waitUntilIdle (std::chrono::seconds (10));
	host::MemoryStream state;
	plugin.component ()->getState (&state);
	cutoff = plugin.controller ()->getParamNormalized (kCutoff);
	return state.data ();
}

} // namespace

static void BM_LoadProject (benchmark::State& state)
{
	const auto delay = state.range (0) < 0 ? std::string ("never") : std::to_string (state.range (0));
	const auto instances = static_cast<size_t> (state.range (1));
	double perInstanceMs = 0;
	double projectMs = 0;
	double longestCallMs = 0;
	size_t readRight = 0;
	for (auto _ : state)
	{
		state.PauseTiming ();
		unsetenv ("OSTREL_TEST_UNIT_ARRIVAL");
		auto module = freshModule ();
		double cutoff = 0;
		const std::vector<uint8_t> saved = savedProject (*module, cutoff);
		platform::waitUntilIdle (std::chrono::seconds (10));
		setenv ("OSTREL_TEST_UNIT_ARRIVAL", delay.c_str (), 1);
		std::vector<std::unique_ptr<host::Plugin>> loaded;
		readRight = 0;
		const host::ClassRecord cls = module->findClass ("Ostrel");
		const auto start = std::chrono::steady_clock::now ();
		state.ResumeTiming ();
		longestCallMs = 0;
		auto timed = [&longestCallMs] (auto&& call) {
			const auto before = std::chrono::steady_clock::now ();
			call ();
			longestCallMs = std::max (longestCallMs, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now () - before).count ());
		};
		for (size_t i = 0; i < instances; ++i)
		{
			auto plugin = std::make_unique<host::Plugin> (*module, cls);
			timed ([&] { plugin->initialize (); });
			int32 count = 0;
			timed ([&] { count = plugin->controller ()->getParameterCount (); });
			for (int32 p = 0; p < count; ++p)
			{
				ParameterInfo info {};
				plugin->controller ()->getParameterInfo (p, info);
			}
			host::MemoryStream stream (saved);
			timed ([&] { plugin->component ()->setState (&stream); });
			readRight += std::abs (plugin->controller ()->getParamNormalized (kCutoff) - cutoff) < 1e-6;
			loaded.push_back (std::move (plugin));
		}
		state.PauseTiming ();
		projectMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now () - start).count ();
		perInstanceMs = projectMs / double (instances);
		loaded.clear ();
		// Units that come late are waited for; a hung one keeps its instance.
		platform::waitUntilIdle (std::chrono::seconds (state.range (0) < 0 ? 0 : 30));
		unsetenv ("OSTREL_TEST_UNIT_ARRIVAL");
		state.ResumeTiming ();
	}
	state.counters["ms_per_project"] = projectMs;
	state.counters["ms_per_instance"] = perInstanceMs;
	state.counters["longest_call_ms"] = longestCallMs;
	state.counters["delay_ms"] = double (state.range (0));
	state.counters["first_reads_right"] = double (readRight);
	state.counters["instances"] = double (instances);
}
BENCHMARK (BM_LoadProject)
    ->ArgNames ({"delay_ms", "instances"})
    ->ArgsProduct ({{0, 150, 5000, -1}, {32, 128}})
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime ();
