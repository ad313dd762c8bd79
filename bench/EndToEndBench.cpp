// The demo song end to end: through the built module (host library,
// factory, process) and through the rack's audio unit directly, side by
// side; the state path with a 1 MiB state; and how long a new instance
// takes to be wired and to have its view controller.
#include "ostrel-host/Song.h"

#include "processor/LogLines.h"

#include "host/MemoryStream.h"
#include "host/Module.h"
#include "host/Notes.h"
#include "host/Plugin.h"
#include "host/ProcessBuffers.h"

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"
#include "OstrelPlatform/Foundation/NSArray.h"
#include "OstrelPlatform/Foundation/NSKeyedArchiver.h"
#include "OstrelPlatform/Foundation/NSNumber.h"
#include "OstrelPlatform/LogCapture.h"
#include "OstrelPlatform/Runtime.h"

#include "public.sdk/source/vst/vsteventshelper.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr double kRate = 48000;
// One block size serves as the processing setup's maximum, the length of the audio buffers and the
// step through the song, so the three must change together.
constexpr int32 kBlock = 512;

host::Module& module ()
{
	// The function-local static loads the bundle on the first call and keeps it until the process
	// ends, so later calls only return a reference.
	static std::unique_ptr<host::Module> loaded = host::Module::load (OSTREL_BENCH_BUNDLE);
	return *loaded;
}

const tool::Song& song ()
{
	static const tool::Song demo = tool::demoSong ();
	return demo;
}

// The rendered length is the song plus one further second, in frames. A 10 s song gives 11 * 48000
// = 528000 frames.
int64 songFrames ()
{
	return static_cast<int64> ((song ().lengthSeconds + 1.0) * kRate);
}

// Plays the whole song per iteration through one plug-in instance. The instance stays active
// between iterations, so only event conversion, event queueing and processing are timed, not
// setup.
void BM_DemoThroughModule (benchmark::State& state)
{
	host::Plugin plugin (module (), module ().findClass ("Ostrel"));
	plugin.initialize ();
	ProcessSetup setup {kOffline, kSample32, kBlock, kRate};
	plugin.processor ()->setupProcessing (setup);
	plugin.component ()->setActive (true);
	// Lets pending platform work finish before the timed loop, so that it neither delays the first
	// blocks nor counts as rendering.
	platform::waitUntilIdle (std::chrono::seconds (10));
	host::ProcessBuffers buffers (plugin.component (), kBlock, host::Transport {kRate, 110, 4, 4, true});
	for (auto _ : state)
	{
		size_t next = 0;
		// Whole blocks are rendered, so the last one may run past the end: 528000 frames take 1032
		// blocks of 512, not 1031.25.
		for (int64 position = 0; position < songFrames (); position += kBlock)
		{
			const double end = double (position + kBlock) / kRate;
			// The cursor only moves forward, so each event is sent once per pass, and the events
			// must be in ascending time order. An event exactly at the block's end fails the
			// strict comparison and goes to the next block.
			for (; next < song ().events.size () && song ().events[next].seconds < end; ++next)
			{
				const auto& midi = song ().events[next];
				// Turns song time into a frame offset within the block. An event at 0.02 s is
				// frame 960; in the block starting at 512 its offset is 448. The clamp keeps the
				// offset within 0 to 511, whatever the floating-point rounding gives.
				const auto offset = static_cast<int32> (std::clamp ((midi.seconds * kRate) - double (position), 0.0, kBlock - 1.0));
				Event e {};
				// The low four bits of the status byte are the MIDI channel and are masked off.
				// Whatever is not a note-on is sent as a note-off, so the song may hold only those
				// two kinds of message. Velocity is scaled from 0..127 to 0..1, so 100 becomes
				// about 0.787.
				if ((midi.bytes[0] & 0xF0) == 0x90)
					host::noteOnEvent (e, 0, midi.bytes[1], midi.bytes[2] / 127.f, -1, -1, 0, offset);
				else
					host::noteOffEvent (e, 0, midi.bytes[1], 0.f, -1, 0, offset);
				buffers.inputEvents ().addEvent (e);
			}
			plugin.processor ()->process (buffers.data (kBlock));
			buffers.advance ();
		}
	}
	plugin.component ()->setActive (false);
	// The counter's value is the song seconds rendered per iteration; the flag multiplies it by
	// the iterations and divides by the elapsed time. Rendering 11 s of song in 0.1 s reports 110.
	state.counters["realtime_factor"] = benchmark::Counter (double (songFrames ()) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_DemoThroughModule)->Unit (benchmark::kMillisecond)->UseRealTime ();

// Renders the same blocks and events as the module benchmark, but calls the unit's blocks
// directly. The difference between the two results is therefore the cost of the layers in between.
void BM_DemoThroughRackUnit (benchmark::State& state)
{
	std::promise<platform::StrongRef<platform::AUAudioUnit>> promise;
	auto future = promise.get_future ();
	platform::AUAudioUnit::instantiateWithComponentDescription ({platform::FourCC ("aumu"), platform::FourCC ("auge"), platform::FourCC ("TVOK"), 0, 0}, 0,
	                                                  [&promise] (platform::AUAudioUnit* unit, platform::NSError*) {
		                                                  // Takes a reference of its own, so that the unit
		                                                  // stays alive after the callback has returned. The
		                                                  // waiting future receives that reference, or null if
		                                                  // no unit came.
		                                                  promise.set_value (platform::StrongRef<platform::AUAudioUnit>::retain (unit));
	                                                  });
	platform::StrongRef<platform::AUAudioUnit> unit = future.get ();
	if (!unit)
	{
		state.SkipWithError ("no rack in the bundle");
		return;
	}
	// Two 32-bit channels with 4 bytes per frame: the byte counts describe one channel, because
	// each channel has its own buffer.
	platform::AudioStreamBasicDescription asbd {kRate, platform::kAudioFormatLinearPCM, 41, 4, 1, 4, 2, 32, 0};
	platform::StrongRef<platform::AVAudioFormat> format = platform::AVAudioFormat::initWithStreamDescription (&asbd);
	// The format and the maximum frame count must be set before the render resources are
	// allocated, as allocation sizes itself by them.
	unit->outputBusses ()->objectAtIndexedSubscript (0)->setFormat (format.get (), nullptr);
	unit->setMaximumFramesToRender (kBlock);
	platform::AURenderBlock render = unit->renderBlock ();
	platform::AUScheduleMIDIEventBlock midi = unit->scheduleMIDIEventBlock ();
	unit->allocateRenderResourcesAndReturnError (nullptr);
	std::vector<float> left (kBlock), right (kBlock);
	// Declared outside the iteration loop, so the sample time keeps rising when the song starts
	// over and never jumps back.
	double time = 0;
	for (auto _ : state)
	{
		size_t next = 0;
		for (int64 position = 0; position < songFrames (); position += kBlock)
		{
			const double end = double (position + kBlock) / kRate;
			for (; next < song ().events.size () && song ().events[next].seconds < end; ++next)
			{
				const auto& event = song ().events[next];
				// Same offset calculation as in the module benchmark, but the MIDI bytes are
				// passed on as they are, without conversion to note events.
				const auto offset = static_cast<platform::AUEventSampleTime> (std::clamp ((event.seconds * kRate) - double (position), 0.0, kBlock - 1.0));
				(*midi) (offset, 0, static_cast<platform::NSInteger> (event.bytes.size ()), event.bytes.data ());
			}
			platform::StereoAudioBufferList list;
			list.mNumberBuffers = 2;
			// One channel per buffer, with the size in bytes: 512 frames of 4-byte floats are
			// 2048.
			list.mBuffers[0] = {1, kBlock * 4, left.data ()};
			list.mBuffers[1] = {1, kBlock * 4, right.data ()};
			platform::AudioTimeStamp stamp {};
			stamp.mSampleTime = time;
			time += kBlock;
			platform::AudioUnitRenderActionFlags flags = 0;
			(*render) (&flags, &stamp, kBlock, 0, list.list (), nullptr);
		}
	}
	unit->deallocateRenderResources ();
	state.counters["realtime_factor"] = benchmark::Counter (double (songFrames ()) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_DemoThroughRackUnit)->Unit (benchmark::kMillisecond)->UseRealTime ();

/** A 1 MiB state as a host would store it: the rack's parameters and a large blob. */
std::vector<uint8_t> largeState ()
{
	std::vector<platform::StrongRef<platform::NSObject>> parameters;
	for (int i = 0; i < 32; ++i)
		parameters.push_back (platform::NSNumber::numberWithDouble (40 + i));
	platform::StrongRef<platform::NSDictionary> state = platform::NSDictionary::dictionaryWithEntries ({
	    {"version", platform::NSNumber::numberWithLongLong (1)},
	    {"parameters", platform::NSArray::arrayWithObjects (std::move (parameters))},
	    {"samples", platform::NSData::dataWithVector (std::vector<uint8_t> (1 << 20, 0x5A))},
	});
	platform::StrongRef<platform::NSData> archive = platform::NSKeyedArchiver::archivedDataWithRootObject (state.get (), false, nullptr);
	// The archive is preceded by its length as four bytes, lowest first. A length of 0x00100200 is
	// written as 00 02 10 00. Readers have to skip these four bytes to reach the archive.
	std::vector<uint8_t> bytes = {static_cast<uint8_t> (archive->length ()), static_cast<uint8_t> (archive->length () >> 8),
	                              static_cast<uint8_t> (archive->length () >> 16), static_cast<uint8_t> (archive->length () >> 24)};
	bytes.insert (bytes.end (), archive->bytes (), archive->bytes () + archive->length ());
	return bytes;
}

void BM_SetState1MiB (benchmark::State& state)
{
	host::Plugin plugin (module (), module ().findClass ("Ostrel"));
	plugin.initialize ();
	platform::waitUntilIdle (std::chrono::seconds (10));
	const std::vector<uint8_t> bytes = largeState ();
	for (auto _ : state)
	{
		// A new stream for each iteration, so that every setState reads the state from its
		// beginning.
		host::MemoryStream in (bytes);
		benchmark::DoNotOptimize (plugin.component ()->setState (&in));
	}
	// Whatever work setState left for later finishes here, outside the timing and before the
	// plug-in is destroyed.
	platform::waitUntilIdle (std::chrono::seconds (10));
	state.SetBytesProcessed (state.iterations () * static_cast<int64_t> (bytes.size ()));
}
BENCHMARK (BM_SetState1MiB)->Unit (benchmark::kMicrosecond);

long minorPageFaults ()
{
	rusage usage {};
	getrusage (RUSAGE_SELF, &usage);
	return usage.ru_minflt;
}

// getState's own work for a 1 MiB state: the archive and the write (the
// rack's state holds only its parameters, so the archive is measured here).
// Each save writes into memory the allocator hands out: fresh pages (a page
// fault each, 2 to 3 ms per MiB on a virtual machine) or pages it kept from
// the last save. glibc's default switches between the two on the sizes and
// order of earlier allocations, so the first run takes the process's
// allocator as it is, and the second (kept_memory:1) tells it to keep freed
// memory, as macOS's allocator and most hosts' do: that run is the
// archiver's and the stream's copying alone.
void BM_GetState1MiBArchive (benchmark::State& state)
{
	const bool keep = state.range (0) != 0;
	if (keep)
	{
		mallopt (M_MMAP_THRESHOLD, 64 << 20);
		mallopt (M_TRIM_THRESHOLD, 128 << 20);
	}
	const std::vector<uint8_t> bytes = largeState ();
	platform::StrongRef<platform::NSData> data = platform::NSData::dataWithBytes (bytes.data () + 4, bytes.size () - 4);
	platform::StrongRef<platform::NSObject> dictionary = platform::NSKeyedUnarchiver::unarchiveTopLevelObjectWithData (data.get (), nullptr);
	const long faultsBefore = minorPageFaults ();
	for (auto _ : state)
	{
		platform::StrongRef<platform::NSData> archive = platform::NSKeyedArchiver::archivedDataWithRootObject (dictionary.get (), false, nullptr);
		host::MemoryStream out;
		Steinberg::int32 written = 0;
		out.write (const_cast<uint8_t*> (archive->bytes ()), static_cast<Steinberg::int32> (archive->length ()), &written);
		benchmark::DoNotOptimize (written);
	}
	if (keep)
	{
		// glibc's starting values back (its own adjusting of them stays off).
		mallopt (M_MMAP_THRESHOLD, 128 * 1024);
		mallopt (M_TRIM_THRESHOLD, 128 * 1024);
	}
	state.SetBytesProcessed (state.iterations () * static_cast<int64_t> (bytes.size ()));
	state.counters["MB_per_s"] = benchmark::Counter (static_cast<double> (state.iterations ()) * static_cast<double> (bytes.size ()) / 1e6,
	                                                 benchmark::Counter::kIsRate);
	state.counters["page_faults_per_save"] =
	    static_cast<double> (minorPageFaults () - faultsBefore) / static_cast<double> (std::max<benchmark::IterationCount> (1, state.iterations ()));
}
BENCHMARK (BM_GetState1MiBArchive)->ArgName ("kept_memory")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

/** From initialize until the rack is wired, and until its view controller is delivered. */
void BM_InstanceReady (benchmark::State& state)
{
	double wired = 0;
	double delivered = 0;
	for (auto _ : state)
	{
		platform::LogCapture log;
		host::Plugin plugin (module (), module ().findClass ("Ostrel"));
		const auto start = std::chrono::steady_clock::now ();
		plugin.initialize ();
		plugin.component ()->setActive (true);
		bool isWired = false;
		while (true)
		{
			const auto lines = log.messages ();
			const auto now = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now () - start).count ();
			if (!isWired && std::any_of (lines.begin (), lines.end (), [] (const std::string& l) { return l.rfind (tavok::logline::kRenderResourcesAllocatedPrefix, 0) == 0; }))
			{
				isWired = true;
				wired += now;
			}
			if (std::any_of (lines.begin (), lines.end (), [] (const std::string& l) { return l.rfind ("<NSRemoteView", 0) == 0; }))
			{
				delivered += now;
				break;
			}
			if (now > 10e6)
				break;
			std::this_thread::sleep_for (std::chrono::microseconds (20));
		}
		plugin.component ()->setActive (false);
	}
	state.counters["to_wired_us"] = wired / double (state.iterations ());
	state.counters["to_view_controller_us"] = delivered / double (state.iterations ());
}
BENCHMARK (BM_InstanceReady)->Iterations (50)->Unit (benchmark::kMicrosecond);

} // namespace
