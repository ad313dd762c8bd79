// A rack audio unit whose blocks do nothing: what is left to measure is the bridge.
#pragma once

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <vector>

namespace bench {

class NullAudioUnit : public platform::AUAudioUnit
{
public:
	explicit NullAudioUnit (const platform::AudioComponentDescription& description);

	platform::AUAudioUnitBusArray* inputBusses () const override { return inputs.get (); }
	platform::AUAudioUnitBusArray* outputBusses () const override { return outputs.get (); }
	platform::AURenderBlock renderBlock () override { return render; }
	/** As the expressive benchmark sets it for units made from then on. */
	bool supportsMPE () const override { return mpe; }
	void setMIDIOutputEventBlock (platform::AUMIDIOutputEventBlock block) override
	{
		midiOut = block;
		platform::AUAudioUnit::setMIDIOutputEventBlock (std::move (block));
	}

protected:
	platform::AUScheduleParameterBlock internalScheduleParameterBlock () override { return parameter; }
	platform::AUScheduleMIDIEventBlock internalScheduleMIDIEventBlock () override { return midi; }

private:
	platform::StrongRef<platform::AUAudioUnitBusArray> inputs;
	platform::StrongRef<platform::AUAudioUnitBusArray> outputs;
	platform::AURenderBlock render;
	platform::AUScheduleParameterBlock parameter;
	platform::AUScheduleMIDIEventBlock midi;
	const bool mpe;
	// Set while the unit is not rendering (before it is wired, or after).
	platform::AUMIDIOutputEventBlock midiOut;
};

/** Units made from now on declare MPE, and send `sysExOut` (when not empty)
    through their MIDI output once per render of bus 0, as a rack that
    answers a SysEx request does. */
void nullRackExpressive (bool mpe, std::vector<platform::UInt8> sysExOut);

/** The floor's render: `render` called for each of the first `buses` output
    buses of `data`, as a bridge must call it, with a pull that gives nothing. */
void renderEveryBus (const platform::AURenderBlock& render, Steinberg::Vst::ProcessData& data, int buses);

/** Registers the null unit for the four rack descriptions, once. */
void installNullRack ();

} // namespace bench
