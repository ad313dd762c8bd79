// The reference rack's cost, measured on the unit itself: per voice per
// sample for the synthesizer, per sample for the effect.
#include "AudioToolbox/AUAudioUnit.h"
#include "platform/Runtime.h"

#include <benchmark/benchmark.h>

#include <future>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr AUAudioFrameCount kFrames = 256;

/** A wired rack unit from the bundle's extension; null when the bundle has none. */
StrongRef<AUAudioUnit> rackUnit (const char (&type)[5], const char (&subtype)[5])
{
	std::promise<StrongRef<AUAudioUnit>> promise;
	auto future = promise.get_future ();
	AUAudioUnit::instantiateWithComponentDescription ({FourCC (type), FourCC (subtype), FourCC ("TVOK"), 0, 0}, 0,
	                                                  [&promise] (AUAudioUnit* unit, NSError*) {
		                                                  promise.set_value (StrongRef<AUAudioUnit>::retain (unit));
	                                                  });
	StrongRef<AUAudioUnit> unit = future.get ();
	if (!unit)
		return nullptr;
	AudioStreamBasicDescription asbd {kRate, kAudioFormatLinearPCM, 41, 4, 1, 4, 2, 32, 0};
	StrongRef<AVAudioFormat> format = AVAudioFormat::initWithStreamDescription (&asbd);
	unit->outputBusses ()->objectAtIndexedSubscript (0)->setFormat (format.get (), nullptr);
	unit->setMaximumFramesToRender (kFrames);
	unit->allocateRenderResourcesAndReturnError (nullptr);
	return unit;
}

struct Block
{
	std::vector<float> left = std::vector<float> (kFrames);
	std::vector<float> right = std::vector<float> (kFrames);
	std::vector<float> input = std::vector<float> (kFrames, 0.25f);
	double time = 0;

	AUAudioUnitStatus render (AURenderBlock& render)
	{
		StereoAudioBufferList list;
		list.mNumberBuffers = 2;
		list.mBuffers[0] = {1, kFrames * 4, left.data ()};
		list.mBuffers[1] = {1, kFrames * 4, right.data ()};
		AudioTimeStamp stamp {};
		stamp.mSampleTime = time;
		stamp.mFlags = kAudioTimeStampSampleTimeValid;
		time += kFrames;
		AudioUnitRenderActionFlags flags = 0;
		auto pull = [this] (AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, NSInteger,
		                    AudioBufferList* in) -> AUAudioUnitStatus {
			in->mBuffers[0].mData = input.data ();
			reinterpret_cast<StereoAudioBufferList*> (in)->mBuffers[1].mData = input.data ();
			return noErr;
		};
		const AURenderPullInputBlock pullBlock (pull);
		return (*render) (&flags, &stamp, kFrames, 0, list.list (), &pullBlock);
	}
};

void BM_SynthVoices (benchmark::State& state)
{
	StrongRef<AUAudioUnit> unit = rackUnit ("aumu", "auge");
	if (!unit)
	{
		state.SkipWithError ("no rack in the bundle");
		return;
	}
	AURenderBlock render = unit->renderBlock ();
	AUScheduleMIDIEventBlock midi = unit->scheduleMIDIEventBlock ();
	const auto voices = static_cast<int> (state.range (0));
	for (int v = 0; v < voices; ++v)
	{
		const UInt8 on[3] = {0x90, static_cast<UInt8> (36 + 2 * v), 100};
		(*midi) (0, 0, 3, on);
	}
	Block block;
	for (auto _ : state)
		benchmark::DoNotOptimize (block.render (render));
	const double samples = static_cast<double> (state.iterations ()) * kFrames;
	state.counters["realtime_voices_48k"] = benchmark::Counter (samples * voices / kRate, benchmark::Counter::kIsRate);
	state.counters["ns_per_voice_sample"] = benchmark::Counter (samples * voices * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_SynthVoices)->Arg (1)->Arg (16)->UseRealTime ();

void BM_Effect (benchmark::State& state)
{
	StrongRef<AUAudioUnit> unit = rackUnit ("aumf", "aufx");
	if (!unit)
	{
		state.SkipWithError ("no rack in the bundle");
		return;
	}
	AURenderBlock render = unit->renderBlock ();
	Block block;
	for (auto _ : state)
		benchmark::DoNotOptimize (block.render (render));
	const double samples = static_cast<double> (state.iterations ()) * kFrames;
	state.counters["ns_per_sample"] = benchmark::Counter (samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	state.counters["realtime_instances_48k"] = benchmark::Counter (samples / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_Effect)->UseRealTime ();

} // namespace
