// A rack audio unit whose blocks do nothing: what is left to measure is the bridge.
#pragma once

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"

namespace bench {

class NullAudioUnit : public platform::AUAudioUnit
{
public:
	explicit NullAudioUnit (const platform::AudioComponentDescription& description);

	platform::AUAudioUnitBusArray* inputBusses () const override { return inputs.get (); }
	platform::AUAudioUnitBusArray* outputBusses () const override { return outputs.get (); }
	platform::AURenderBlock renderBlock () override { return render; }

protected:
	platform::AUScheduleParameterBlock internalScheduleParameterBlock () override { return parameter; }
	platform::AUScheduleMIDIEventBlock internalScheduleMIDIEventBlock () override { return midi; }

private:
	platform::StrongRef<platform::AUAudioUnitBusArray> inputs;
	platform::StrongRef<platform::AUAudioUnitBusArray> outputs;
	platform::AURenderBlock render;
	platform::AUScheduleParameterBlock parameter;
	platform::AUScheduleMIDIEventBlock midi;
};

/** Registers the null unit for the four rack descriptions, once. */
void installNullRack ();

} // namespace bench
