#include "NullRack.h"

namespace bench {

NullAudioUnit::NullAudioUnit (const AudioComponentDescription& description) : AUAudioUnit (description)
{
	const bool eight = description.componentSubType == FourCC ("aug8") || description.componentSubType == FourCC ("auf8");
	const bool effect = description.componentType == FourCC ("aumf");
	std::vector<StrongRef<AUAudioUnitBus>> in;
	std::vector<StrongRef<AUAudioUnitBus>> out;
	for (int i = 0; i < (eight ? 8 : 1); ++i)
	{
		if (effect)
			in.push_back (AUAudioUnitBus::busWithFormat (nullptr));
		out.push_back (AUAudioUnitBus::busWithFormat (nullptr));
	}
	inputs = AUAudioUnitBusArray::arrayWithBusses (std::move (in));
	outputs = AUAudioUnitBusArray::arrayWithBusses (std::move (out));
	render = makeBlock<AUAudioUnitStatus (AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, NSInteger,
	                                      AudioBufferList*, const AURenderPullInputBlock*)> (
	    [] (AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, NSInteger, AudioBufferList*,
	        const AURenderPullInputBlock*) { return noErr; });
	parameter = makeBlock<void (AUEventSampleTime, AUAudioFrameCount, AUParameterAddress, AUValue)> (
	    [] (AUEventSampleTime, AUAudioFrameCount, AUParameterAddress, AUValue) {});
	midi = makeBlock<void (AUEventSampleTime, UInt8, NSInteger, const UInt8*)> (
	    [] (AUEventSampleTime, UInt8, NSInteger, const UInt8*) {});
}

void installNullRack ()
{
	static const bool installed = [] {
		for (const char* subtype : {"auge", "aug8", "aufx", "auf8"})
		{
			const char code[5] = {subtype[0], subtype[1], subtype[2], subtype[3], 0};
			const bool effect = subtype[2] == 'f';
			AUAudioUnit::registerSubclass (
			    [] (const AudioComponentDescription& d, NSError**) {
				    return StrongRef<AUAudioUnit> (StrongRef<NullAudioUnit>::adopt (new NullAudioUnit (d)));
			    },
			    {effect ? FourCC ("aumf") : FourCC ("aumu"), FourCC (code), FourCC ("TVOK"), 0, 0}, "Null rack", 1);
		}
		return true;
	}();
	(void)installed;
}

} // namespace bench
