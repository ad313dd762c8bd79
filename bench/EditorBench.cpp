// The editor's costs: a main-queue task's round trip on the platform's own
// thread and on a host's run loop, and opening an editor until the rack's
// view is there. The last two need an X display (DISPLAY); without one they
// are skipped.
#include "host/EditorWindow.h"
#include "host/Module.h"
#include "host/Plugin.h"
#include "host/RunLoop.h"

#include "OstrelPlatform/dispatch/dispatch.h"
#include "OstrelPlatform/Runtime.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;

host::Module& module ()
{
	static std::unique_ptr<host::Module> loaded = host::Module::load (OSTREL_BENCH_BUNDLE);
	return *loaded;
}

std::unique_ptr<host::Plugin> readyInstrument ()
{
	auto plugin = std::make_unique<host::Plugin> (module (), module ().findClass ("Ostrel"));
	plugin->initialize ();
	platform::waitUntilIdle (10s);
	return plugin;
}

bool haveDisplay (benchmark::State& state)
{
	const char* display = std::getenv ("DISPLAY");
	if (display && *display)
		return true;
	state.SkipWithError ("no X display (DISPLAY)");
	return false;
}

} // namespace

static void BM_MainQueueRoundTripOwnThread (benchmark::State& state)
{
	std::atomic<bool> ran {false};
	for (auto _ : state)
	{
		ran = false;
		platform::dispatch_async (platform::dispatch_get_main_queue (), [&] { ran = true; });
		while (!ran)
			;
	}
}
BENCHMARK (BM_MainQueueRoundTripOwnThread)->UseRealTime ();

static void BM_MainQueueRoundTripHostRunLoop (benchmark::State& state)
{
	if (!haveDisplay (state))
		return;
	auto plugin = readyInstrument ();
	host::RunLoop loop;
	host::EditorWindow window (plugin->controller (), loop, "bench");
	bool ran = false;
	for (auto _ : state)
	{
		ran = false;
		platform::dispatch_async (platform::dispatch_get_main_queue (), [&] { ran = true; });
		loop.runUntil ([&] { return ran; }, 5s);
	}
}
BENCHMARK (BM_MainQueueRoundTripHostRunLoop)->UseRealTime ();

static void BM_OpenEditorWithRackView (benchmark::State& state)
{
	if (!haveDisplay (state))
		return;
	auto plugin = readyInstrument ();
	host::RunLoop loop;
	for (auto _ : state)
	{
		// Open, embed the 33 windows and draw them; then close.
		host::EditorWindow window (plugin->controller (), loop, "bench");
		loop.runUntil ([] { return platform::waitUntilIdle (0ms); }, 5s);
	}
}
BENCHMARK (BM_OpenEditorWithRackView)->Unit (benchmark::kMillisecond)->UseRealTime ();
