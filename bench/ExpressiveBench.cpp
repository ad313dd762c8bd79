// process with what expressive playing sends (MPE notes, note expressions,
// SysEx in and out) through the built module against the floor: the same
// render and schedule calls made directly on a unit whose blocks do nothing;
// and the bypass's cost, crossfading and passing the delayed input on.
// Both are timed block by block, interleaved, in one run.
#include "NullRack.h"

#include "host/Module.h"
#include "host/Notes.h"
#include "host/Plugin.h"
#include "host/ProcessBuffers.h"

#include "OstrelPlatform/Runtime.h"

#include "pluginterfaces/vst/ivstnoteexpression.h"
#include "public.sdk/source/vst/vsteventshelper.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using Clock = std::chrono::steady_clock;

namespace {

host::Module& module ()
{
	static std::unique_ptr<host::Module> loaded = host::Module::load (OSTREL_BENCH_BUNDLE);
	return *loaded;
}

double median (std::vector<double>& samples)
{
	if (samples.empty ())
		return 0;
	std::nth_element (samples.begin (), samples.begin () + static_cast<long> (samples.size () / 2), samples.end ());
	return samples[samples.size () / 2];
}

const std::vector<uint8_t> kSysEx = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

/** The block's calls made directly: each event scheduled as its MIDI, the unit rendered. */
struct Floor
{
	platform::AURenderBlock render;
	platform::AUScheduleMIDIEventBlock midi;
	int buses;

	void block (ProcessData& data)
	{
		IEventList& events = *data.inputEvents;
		for (int32 i = 0, n = events.getEventCount (); i < n; ++i)
		{
			Event event;
			events.getEvent (i, event);
			if (event.type == Event::kDataEvent)
				(*midi) (event.sampleOffset, 0, event.data.size, event.data.bytes);
			else
			{
				const platform::UInt8 bytes[3] = {0x91, 60, 100};
				(*midi) (event.sampleOffset, 0, 3, bytes);
			}
		}
		bench::renderEveryBus (render, data, buses);
	}
};

/** Runs the bridge and the floor block by block; the medians become counters. */
void measure (benchmark::State& state, host::Plugin& plugin, host::ProcessBuffers& buffers, Floor& floor, int32 frames,
              const std::function<void (int block)>& before)
{
	std::vector<double> bridge;
	std::vector<double> direct;
	bridge.reserve (1 << 20);
	direct.reserve (1 << 20);
	int block = 0;
	for (auto _ : state)
	{
		before (block++);
		ProcessData& data = buffers.data (frames);
		const auto t0 = Clock::now ();
		plugin.processor ()->process (data);
		const auto t1 = Clock::now ();
		floor.block (data);
		const auto t2 = Clock::now ();
		if (bridge.size () < bridge.capacity ())
		{
			bridge.push_back (std::chrono::duration<double, std::nano> (t1 - t0).count ());
			direct.push_back (std::chrono::duration<double, std::nano> (t2 - t1).count ());
		}
		buffers.advance ();
	}
	const double bridgeMedian = median (bridge);
	const double directMedian = median (direct);
	state.counters["bridge_median_ns"] = bridgeMedian;
	state.counters["floor_median_ns"] = directMedian;
	state.counters["ratio_median"] = directMedian > 0 ? bridgeMedian / directMedian : 0;
}

std::unique_ptr<host::Plugin> wired (const char* cls, int32 frames)
{
	bench::installNullRack ();
	auto plugin = std::make_unique<host::Plugin> (module (), module ().findClass (cls));
	plugin->initialize ();
	ProcessSetup setup {kRealtime, kSample32, frames, 48000.0};
	plugin->processor ()->setupProcessing (setup);
	plugin->component ()->setActive (true);
	platform::waitUntilIdle (std::chrono::seconds (10));
	return plugin;
}

void BM_ExpressiveProcessAgainstFloor (benchmark::State& state)
{
	const auto frames = static_cast<int32> (state.range (0));
	bench::nullRackExpressive (true, kSysEx);
	auto plugin = wired ("Ostrel", frames);
	bench::nullRackExpressive (false, {});
	host::ProcessBuffers buffers (plugin->component (), frames);
	auto unit = platform::StrongRef<bench::NullAudioUnit>::adopt (new bench::NullAudioUnit ({0, platform::FourCC ("auge"), 0, 0, 0}));
	Floor floor {unit->renderBlock (), unit->scheduleMIDIEventBlock (), buffers.busCount (kOutput)};
	// Per block: 8 notes start and 8 end, each of the 16 sounding notes
	// moves in tuning and brightness, and a SysEx message comes in (the
	// unit answers with one).
	measure (state, *plugin, buffers, floor, frames, [&] (int block) {
		Event e {};
		for (int i = 0; i < 8; ++i)
		{
			const int32 id = block * 8 + i;
			host::noteOnEvent (e, 0, static_cast<int16> (40 + (id % 48)), 0.8f, -1, id, 0, i % frames);
			e.noteOn.tuning = 12.5f;
			buffers.inputEvents ().addEvent (e);
			if (block > 0)
			{
				host::noteOffEvent (e, 0, static_cast<int16> (40 + ((id - 8) % 48)), 0.f, id - 8, 0, i % frames);
				buffers.inputEvents ().addEvent (e);
			}
		}
		for (int i = 0; i < 16; ++i)
			for (NoteExpressionTypeID type : {kTuningTypeID, kBrightnessTypeID})
			{
				Helpers::init (e, Event::kNoteExpressionValueEvent, 0, (i * 3) % frames);
				e.noteExpressionValue = {type, block * 8 + i - 8, 0.6};
				buffers.inputEvents ().addEvent (e);
			}
		Helpers::init (e, Event::kDataEvent, 0, 1 % frames);
		e.data = {static_cast<uint32> (kSysEx.size ()), DataEvent::kMidiSysEx, kSysEx.data ()};
		buffers.inputEvents ().addEvent (e);
	});
	plugin->component ()->setActive (false);
	state.SetLabel ("Ostrel, MPE: 16 notes, 32 expressions, SysEx in and out a block");
}

void BM_BypassAgainstFloor (benchmark::State& state)
{
	const auto frames = static_cast<int32> (state.range (0));
	auto plugin = wired ("Ostrel FX", frames);
	host::ProcessBuffers buffers (plugin->component (), frames);
	auto unit = platform::StrongRef<bench::NullAudioUnit>::adopt (new bench::NullAudioUnit ({0, platform::FourCC ("aufx"), 0, 0, 0}));
	Floor floor {unit->renderBlock (), unit->scheduleMIDIEventBlock (), buffers.busCount (kOutput)};
	// Bypassed from the first block, switched off and on every 40 blocks:
	// mostly the delayed input, with a crossfade now and then.
	measure (state, *plugin, buffers, floor, frames, [&] (int block) {
		if (block % 40 == 0)
			buffers.inputChanges ().add (4001, 0, (block / 40) % 2 ? 0.0 : 1.0);
	});
	plugin->component ()->setActive (false);
	state.SetLabel ("Ostrel FX, bypassed");
}

} // namespace

BENCHMARK (BM_ExpressiveProcessAgainstFloor)->Arg (64)->Arg (512)->ArgName ("frames")->MinTime (0.2);
BENCHMARK (BM_BypassAgainstFloor)->Arg (64)->Arg (512)->ArgName ("frames")->MinTime (0.2);
