#include "NullRack.h"

#include <mutex>

namespace bench {

namespace {

struct Expressive
{
	bool mpe = false;
	std::vector<platform::UInt8> sysExOut;
};

Expressive& expressive ()
{
	static Expressive settings;
	return settings;
}

} // namespace

// Replaces both settings at once, so false with an empty vector brings back plain units. A caller
// that resets them must first wait for pending units to be constructed, or those would pick up the
// reset values.
void nullRackExpressive (bool mpe, std::vector<platform::UInt8> sysExOut)
{
	expressive () = Expressive {mpe, std::move (sysExOut)};
}

NullAudioUnit::NullAudioUnit (const platform::AudioComponentDescription& description)
: platform::AUAudioUnit (description), mpe (expressive ().mpe)
{
	const bool eight = description.componentSubType == platform::FourCC ("aug8") || description.componentSubType == platform::FourCC ("auf8");
	// The type alone decides whether there are inputs: aumf with auf8 gets eight in and eight out,
	// aumu with aug8 eight out and none in.
	const bool effect = description.componentType == platform::FourCC ("aumf");
	std::vector<platform::StrongRef<platform::AUAudioUnitBus>> in;
	std::vector<platform::StrongRef<platform::AUAudioUnitBus>> out;
	for (int i = 0; i < (eight ? 8 : 1); ++i)
	{
		if (effect)
			in.push_back (platform::AUAudioUnitBus::busWithFormat (nullptr));
		out.push_back (platform::AUAudioUnitBus::busWithFormat (nullptr));
	}
	inputs = platform::AUAudioUnitBusArray::arrayWithBusses (std::move (in));
	outputs = platform::AUAudioUnitBusArray::arrayWithBusses (std::move (out));
	// The reply is copied into the block, but midiOut is read through the unit at each render
	// because it is set after construction. The block must not be called once the unit is gone.
	render = platform::makeBlock<platform::AUAudioUnitStatus (platform::AudioUnitRenderActionFlags*, const platform::AudioTimeStamp*, platform::AUAudioFrameCount, platform::NSInteger,
	                                      platform::AudioBufferList*, const platform::AURenderPullInputBlock*)> (
	    [this, sysEx = expressive ().sysExOut] (platform::AudioUnitRenderActionFlags*, const platform::AudioTimeStamp* timeStamp, platform::AUAudioFrameCount,
	                                          platform::NSInteger bus, platform::AudioBufferList*, const platform::AURenderPullInputBlock*) {
		    // Answering on bus 0 only gives one reply per block, not eight, on an eight-bus unit.
		    if (bus == 0 && !sysEx.empty ())
			    if (midiOut)
				    (*midiOut) (static_cast<platform::AUEventSampleTime> (timeStamp->mSampleTime), 0, static_cast<platform::NSInteger> (sysEx.size ()), sysEx.data ());
		    return platform::noErr;
	    });
	parameter = platform::makeBlock<void (platform::AUEventSampleTime, platform::AUAudioFrameCount, platform::AUParameterAddress, platform::AUValue)> (
	    [] (platform::AUEventSampleTime, platform::AUAudioFrameCount, platform::AUParameterAddress, platform::AUValue) {});
	midi = platform::makeBlock<void (platform::AUEventSampleTime, platform::UInt8, platform::NSInteger, const platform::UInt8*)> (
	    [] (platform::AUEventSampleTime, platform::UInt8, platform::NSInteger, const platform::UInt8*) {});
}

void renderEveryBus (const platform::AURenderBlock& render, Steinberg::Vst::ProcessData& data, int buses)
{
	platform::AudioTimeStamp timeStamp {};
	platform::AudioUnitRenderActionFlags flags = 0;
	auto pull = [] (platform::AudioUnitRenderActionFlags*, const platform::AudioTimeStamp*, platform::AUAudioFrameCount, platform::NSInteger,
	                platform::AudioBufferList*) -> platform::AUAudioUnitStatus { return platform::noErr; };
	const platform::AURenderPullInputBlock pullBlock (pull);
	for (int bus = 0; bus < buses; ++bus)
	{
		platform::StereoAudioBufferList list;
		// Two mono buffers of 32-bit samples, so 512 frames make 2048 bytes each; every bus needs
		// at least two channels.
		list.mNumberBuffers = 2;
		list.mBuffers[0] = {1, static_cast<platform::UInt32> (data.numSamples * 4), data.outputs[bus].channelBuffers32[0]};
		list.mBuffers[1] = {1, static_cast<platform::UInt32> (data.numSamples * 4), data.outputs[bus].channelBuffers32[1]};
		(*render) (&flags, &timeStamp, static_cast<platform::AUAudioFrameCount> (data.numSamples), bus, list.list (), &pullBlock);
	}
}

void installNullRack ()
{
	static const bool installed = [] {
		for (const char* subtype : {"auge", "aug8", "aufx", "auf8"})
		{
			const char code[5] = {subtype[0], subtype[1], subtype[2], subtype[3], 0};
			// The third letter tells them apart: f in aufx and auf8, g in auge and aug8.
			const bool effect = subtype[2] == 'f';
			platform::AUAudioUnit::registerSubclass (
			    [] (const platform::AudioComponentDescription& d, platform::NSError**) {
				    return platform::StrongRef<platform::AUAudioUnit> (platform::StrongRef<NullAudioUnit>::adopt (new NullAudioUnit (d)));
			    },
			    {effect ? platform::FourCC ("aumf") : platform::FourCC ("aumu"), platform::FourCC (code), platform::FourCC ("TVOK"), 0, 0}, "Null rack", 1);
		}
		return true;
	}();
	(void)installed;
}

} // namespace bench
