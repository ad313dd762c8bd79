// process through the built module against the floor: the same render and
// schedule calls made directly on a unit whose blocks do nothing. Both are
// timed block by block, interleaved, in one run.
#include "NullRack.h"

#include "host/Module.h"
#include "host/Notes.h"
#include "host/Plugin.h"
#include "host/ProcessBuffers.h"

#include "OstrelPlatform/Runtime.h"

#include "public.sdk/source/vst/vsteventshelper.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using Clock = std::chrono::steady_clock;

namespace {

// Indexed by the benchmark's first argument. The order matters: the floor's unit is made as the
// 16-channel kind for indexes 2 and up.
const char* const kClasses[] = {"Ostrel", "Ostrel FX", "Ostrel 16ch", "Ostrel FX 16ch"};

// Loaded on the first call and kept for the whole process, so the runs share one module and
// loading is not timed.
host::Module& module ()
{
	static std::unique_ptr<host::Module> loaded = host::Module::load (OSTREL_BENCH_BUNDLE);
	return *loaded;
}

double percentile (std::vector<double>& samples, double p)
{
	if (samples.empty ())
		return 0;
	const size_t index = std::min (samples.size () - 1, static_cast<size_t> (p * static_cast<double> (samples.size ())));
	std::nth_element (samples.begin (), samples.begin () + static_cast<long> (index), samples.end ());
	return samples[index];
}

/** The calls the bridge makes for one block, made directly: read the host's
    lists (any bridge must), call the unit's blocks, nothing else. */
struct Floor
{
	platform::AURenderBlock render;
	platform::AUScheduleParameterBlock parameter;
	platform::AUScheduleMIDIEventBlock midi;
	int buses;

	// Needs both input lists to be present and takes each event as a note on, which holds for the
	// lists filled below. Values are scaled without range or finiteness checks, since those belong
	// to the bridge's cost, not the floor's.
	void block (ProcessData& data)
	{
		IParameterChanges& changes = *data.inputParameterChanges;
		for (int32 i = 0, n = changes.getParameterCount (); i < n; ++i)
		{
			IParamValueQueue* queue = changes.getParameterData (i);
			for (int32 j = 0, m = queue->getPointCount (); j < m; ++j)
			{
				int32 offset;
				ParamValue value;
				queue->getPoint (j, offset, value);
				(*parameter) (offset, 0, queue->getParameterId (), static_cast<platform::AUValue> (value * 100.0));
			}
		}
		IEventList& events = *data.inputEvents;
		for (int32 i = 0, n = events.getEventCount (); i < n; ++i)
		{
			Event event;
			events.getEvent (i, event);
			const platform::UInt8 bytes[3] = {0x90, static_cast<platform::UInt8> (event.noteOn.pitch), static_cast<platform::UInt8> (event.noteOn.velocity * 127.f)};
			(*midi) (event.sampleOffset, 0, 3, bytes);
		}
		bench::renderEveryBus (render, data, buses);
	}
};

void BM_ProcessAgainstFloor (benchmark::State& state)
{
	const char* cls = kClasses[state.range (0)];
	const auto frames = static_cast<int32> (state.range (1));
	const bool events = state.range (2) != 0;
	bench::installNullRack ();
	host::Plugin plugin (module (), module ().findClass (cls));
	plugin.initialize ();
	// VST 3 takes a processing setup only while the component is inactive, so this comes before
	// setActive.
	ProcessSetup setup {kRealtime, kSample32, frames, 48000.0};
	plugin.processor ()->setupProcessing (setup);
	plugin.component ()->setActive (true);
	// Lets pending platform work finish, for at most 10 seconds, so that start-up does not run
	// into the timed blocks.
	platform::waitUntilIdle (std::chrono::seconds (10));

	host::ProcessBuffers buffers (plugin.component (), frames);
	// The unit the bridge renders with, for the floor's direct calls.
	auto unit = platform::StrongRef<bench::NullAudioUnit>::adopt (
	    new bench::NullAudioUnit ({0, state.range (0) >= 2 ? platform::FourCC ("aug8") : platform::FourCC ("auge"), 0, 0, 0}));
	// These blocks come from a second unit, separate from the plug-in's own, and the local unit
	// reference holds it until the run ends.
	Floor floor {unit->renderBlock (), unit->scheduleParameterBlock (), unit->scheduleMIDIEventBlock (), buffers.busCount (kOutput)};
	if (events)
	{
		// The lists are filled ahead of the loop, so building them is in neither timing. The
		// modulo keeps offsets inside the block: with 32 frames, note 32 lands on offset 0 again.
		Event note {};
		for (int i = 0; i < 64; ++i)
		{
			host::noteOnEvent (note, 0, static_cast<int16> (30 + i), 0.7f, -1, -1, 0, i % frames);
			buffers.inputEvents ().addEvent (note);
		}
		// Ids 1 to 32 get two points each: id 1 gets those of i = 0 and i = 32, at offsets 0 and
		// 32 when the block has at least 64 frames.
		for (int i = 0; i < 64; ++i)
			buffers.inputChanges ().add (static_cast<ParamID> (1 + i % 32), i % frames, 0.25);
	}

	std::vector<double> bridge;
	std::vector<double> direct;
	// Room for 1,048,576 blocks, so that no push_back reallocates between timed blocks. Blocks
	// past that still run but are not recorded.
	bridge.reserve (1 << 20);
	direct.reserve (1 << 20);
	for (auto _ : state)
	{
		// Fetched before t0, so preparing the data counts for neither side. The floor then works
		// on the same data right after the bridge.
		ProcessData& data = buffers.data (frames);
		auto t0 = Clock::now ();
		plugin.processor ()->process (data);
		auto t1 = Clock::now ();
		floor.block (data);
		auto t2 = Clock::now ();
		if (bridge.size () < bridge.capacity ())
		{
			bridge.push_back (std::chrono::duration<double, std::nano> (t1 - t0).count ());
			direct.push_back (std::chrono::duration<double, std::nano> (t2 - t1).count ());
		}
	}
	plugin.component ()->setActive (false);

	// With events, the difference of the medians is spread over 64 notes and 64 points: 5000 ns
	// against 1800 ns would give 3200 / 128 = 25 ns per event.
	const double bridgeMedian = percentile (bridge, 0.5);
	const double directMedian = percentile (direct, 0.5);
	state.counters["bridge_median_ns"] = bridgeMedian;
	state.counters["bridge_p99_ns"] = percentile (bridge, 0.99);
	state.counters["floor_median_ns"] = directMedian;
	state.counters["floor_p99_ns"] = percentile (direct, 0.99);
	// An empty run has a median of 0, so the division is guarded.
	state.counters["ratio_median"] = directMedian > 0 ? bridgeMedian / directMedian : 0;
	// The bridge's own cost of each note and point: its checks (ranges, finite values, echoes) and translations.
	if (events)
		state.counters["over_floor_ns_per_event"] = (bridgeMedian - directMedian) / 128.0;
	state.SetLabel (std::string (cls) + (events ? ", 64 notes + 64 points" : ", no events"));
}

} // namespace

// Runs each combination: 4 classes, 3 block sizes, with and without events, 24 in all.
BENCHMARK (BM_ProcessAgainstFloor)
    ->ArgsProduct ({{0, 1, 2, 3}, {32, 64, 512}, {0, 1}})
    ->ArgNames ({"class", "frames", "events"})
    ->MinTime (0.2);
