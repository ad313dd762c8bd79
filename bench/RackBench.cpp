// The reference rack's cost, measured on the unit itself: per voice per
// sample for the synthesizer, per sample for the effect.
#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"
#include "OstrelPlatform/Runtime.h"

#include <benchmark/benchmark.h>

#include <future>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr platform::AUAudioFrameCount kFrames = 256;

/** A wired rack unit from the bundle's extension; null when the bundle has none.
    `midi`, when given, receives its MIDI block, fetched before allocation as a host does. */
platform::StrongRef<platform::AUAudioUnit> rackUnit (const char (&type)[5], const char (&subtype)[5],
                                                     platform::AUScheduleMIDIEventBlock* midi = nullptr)
{
	// The unit is delivered through a callback; the promise turns this into a blocking call that
	// returns the unit or null.
	std::promise<platform::StrongRef<platform::AUAudioUnit>> promise;
	auto future = promise.get_future ();
	platform::AUAudioUnit::instantiateWithComponentDescription ({platform::FourCC (type), platform::FourCC (subtype), platform::FourCC ("TVOK"), 0, 0}, 0,
	                                                  [&promise] (platform::AUAudioUnit* unit, platform::NSError*) {
		                                                  promise.set_value (platform::StrongRef<platform::AUAudioUnit>::retain (unit));
	                                                  });
	platform::StrongRef<platform::AUAudioUnit> unit = future.get ();
	if (!unit)
		return nullptr;
	platform::AudioStreamBasicDescription asbd {kRate, platform::kAudioFormatLinearPCM, 41, 4, 1, 4, 2, 32, 0};
	platform::StrongRef<platform::AVAudioFormat> format = platform::AVAudioFormat::initWithStreamDescription (&asbd);
	unit->outputBusses ()->objectAtIndexedSubscript (0)->setFormat (format.get (), nullptr);
	// Every render call uses exactly this many frames, so it is also the maximum, and it has to be
	// set before allocation.
	unit->setMaximumFramesToRender (kFrames);
	if (midi)
		*midi = unit->scheduleMIDIEventBlock ();
	unit->allocateRenderResourcesAndReturnError (nullptr);
	return unit;
}

// The buffers and the running sample time for rendering one unit block after block. Keep one
// object for a whole run, since its time must continue from call to call.
struct Block
{
	std::vector<float> left = std::vector<float> (kFrames);
	std::vector<float> right = std::vector<float> (kFrames);
	// A constant signal of 0.25, used for both input channels.
	std::vector<float> input = std::vector<float> (kFrames, 0.25f);
	double time = 0;

	platform::AUAudioUnitStatus render (platform::AURenderBlock& render)
	{
		platform::StereoAudioBufferList list;
		list.mNumberBuffers = 2;
		list.mBuffers[0] = {1, kFrames * 4, left.data ()};
		list.mBuffers[1] = {1, kFrames * 4, right.data ()};
		platform::AudioTimeStamp stamp {};
		stamp.mSampleTime = time;
		stamp.mFlags = platform::kAudioTimeStampSampleTimeValid;
		// Advances after the stamp has taken the old value: the first call renders at 0, the
		// second at 256.
		time += kFrames;
		platform::AudioUnitRenderActionFlags flags = 0;
		// Answers the unit's request for input by pointing it at the stored samples. Nothing is
		// copied, so supplying input adds almost nothing to the measured time.
		auto pull = [this] (platform::AudioUnitRenderActionFlags*, const platform::AudioTimeStamp*, platform::AUAudioFrameCount, platform::NSInteger,
		                    platform::AudioBufferList* in) -> platform::AUAudioUnitStatus {
			in->mBuffers[0].mData = input.data ();
			reinterpret_cast<platform::StereoAudioBufferList*> (in)->mBuffers[1].mData = input.data ();
			return platform::noErr;
		};
		// Lives on the stack for the duration of the call, which is as long as the render block
		// may use the pointer.
		const platform::AURenderPullInputBlock pullBlock (pull);
		return (*render) (&flags, &stamp, kFrames, 0, list.list (), &pullBlock);
	}
};

// Starts the requested number of notes before timing and sends no note-off, so the notes are held
// while the blocks are measured.
void BM_SynthVoices (benchmark::State& state)
{
	platform::AUScheduleMIDIEventBlock midi;
	platform::StrongRef<platform::AUAudioUnit> unit = rackUnit ("aumu", "auge", &midi);
	if (!unit)
	{
		state.SkipWithError ("no rack in the bundle");
		return;
	}
	platform::AURenderBlock render = unit->renderBlock ();
	const auto voices = static_cast<int> (state.range (0));
	for (int v = 0; v < voices; ++v)
	{
		// Notes are two semitones apart from 36 up, so each voice has its own pitch: 16 voices use
		// 36 to 66.
		const platform::UInt8 on[3] = {0x90, static_cast<platform::UInt8> (36 + 2 * v), 100};
		(*midi) (0, 0, 3, on);
	}
	Block block;
	for (auto _ : state)
		benchmark::DoNotOptimize (block.render (render));
	const double samples = static_cast<double> (state.iterations ()) * kFrames;
	// Voice-seconds of audio rendered per second of real time, which is how many voices could
	// sound at once at 48 kHz.
	state.counters["realtime_voices_48k"] = benchmark::Counter (samples * voices / kRate, benchmark::Counter::kIsRate);
	// The inverted rate is elapsed time divided by the value. One million voice samples in 2 ms
	// give 0.001 / 0.002 = 0.5, inverted 2 ns each.
	state.counters["ns_per_voice_sample"] = benchmark::Counter (samples * voices * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_SynthVoices)->Arg (1)->Arg (16)->UseRealTime ();

void BM_Effect (benchmark::State& state)
{
	// No MIDI block is requested here, as the effect is driven by the input that Block supplies.
	platform::StrongRef<platform::AUAudioUnit> unit = rackUnit ("aumf", "aufx");
	if (!unit)
	{
		state.SkipWithError ("no rack in the bundle");
		return;
	}
	platform::AURenderBlock render = unit->renderBlock ();
	Block block;
	for (auto _ : state)
		benchmark::DoNotOptimize (block.render (render));
	// Counts frames, not channel samples: a stereo frame counts once, so ns_per_sample covers both
	// channels.
	const double samples = static_cast<double> (state.iterations ()) * kFrames;
	state.counters["ns_per_sample"] = benchmark::Counter (samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	state.counters["realtime_instances_48k"] = benchmark::Counter (samples / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_Effect)->UseRealTime ();

} // namespace
