// A rack audio unit whose blocks do nothing: what is left to measure is the bridge.
#pragma once

#include "AudioToolbox/AUAudioUnit.h"

namespace bench {

class NullAudioUnit : public AUAudioUnit
{
public:
	explicit NullAudioUnit (const AudioComponentDescription& description);

	AUAudioUnitBusArray* inputBusses () const override { return inputs.get (); }
	AUAudioUnitBusArray* outputBusses () const override { return outputs.get (); }
	AURenderBlock renderBlock () override { return render; }
	AUScheduleParameterBlock scheduleParameterBlock () override { return parameter; }
	AUScheduleMIDIEventBlock scheduleMIDIEventBlock () override { return midi; }

private:
	StrongRef<AUAudioUnitBusArray> inputs;
	StrongRef<AUAudioUnitBusArray> outputs;
	AURenderBlock render;
	AUScheduleParameterBlock parameter;
	AUScheduleMIDIEventBlock midi;
};

/** Registers the null unit for the four rack descriptions, once. */
void installNullRack ();

} // namespace bench
