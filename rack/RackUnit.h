// The rack's audio unit: the synthesizer or the effect, with one bus or
// eight, behind the platform's audio-unit interface.
#pragma once

#include "Engine.h"
#include "Synth.h"

#include "AudioToolbox/AUAudioUnit.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace rack {

class RackUnit : public AUAudioUnit
{
public:
	explicit RackUnit (const AudioComponentDescription& description);
	~RackUnit () override;

	bool isEffect () const { return effect; }

	AUAudioUnitBusArray* inputBusses () const override { return inputs.get (); }
	AUAudioUnitBusArray* outputBusses () const override { return outputs.get (); }
	bool allocateRenderResourcesAndReturnError (NSError** outError) override;
	void deallocateRenderResources () override;
	AURenderBlock renderBlock () override;
	AUScheduleParameterBlock scheduleParameterBlock () override;
	AUScheduleMIDIEventBlock scheduleMIDIEventBlock () override;
	AUParameterTree* parameterTree () const override { return tree.get (); }
	StrongRef<NSDictionary> fullState () const override;
	void setFullState (NSDictionary* state) override;
	const char* className () const override { return "RackUnit"; }

protected:
	StrongRef<NSViewController> makeViewController () override;

private:
	struct Event
	{
		AUEventSampleTime time; // on the render time stamp's line, or immediate plus an offset
		bool parameter;
		AUParameterAddress address;
		AUValue value;
		uint8_t bytes[3];
		uint8_t length;
	};
	static constexpr size_t kMaxEvents = 1024;
	// Offsets past AUEventSampleTimeImmediate that still mean "immediately".
	static constexpr AUEventSampleTime kImmediateWindow = 4096;

	AUAudioUnitStatus render (AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, AUAudioFrameCount frames,
	                          NSInteger bus, AudioBufferList* output, const AURenderPullInputBlock* pull);
	AUAudioUnitStatus renderBlockOfAllBuses (AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
	                                         AUAudioFrameCount frames, const AURenderPullInputBlock* pull);
	HostTime askHost () const;
	void schedule (const Event& event);

	bool effect;
	int busCount;
	std::string subtype;
	StrongRef<AUAudioUnitBusArray> inputs;
	StrongRef<AUAudioUnitBusArray> outputs;
	StrongRef<AUParameterTree> tree;
	ParameterValues parameters {};
	std::array<std::string, 33> names;
	std::unique_ptr<Engine> engine;

	// Render state, prepared in allocateRenderResources.
	AUAudioFrameCount maxFrames = 0;
	std::vector<float> busMemory;
	std::array<Event, kMaxEvents> events {};
	size_t eventCount = 0;
	double renderedTime = -1;
	AUAudioFrameCount renderedFrames = 0;
	NSInteger lastBus = -1;
	AUHostTransportStateBlock transport;
	AUHostMusicalContextBlock musicalContext;
	AUMIDIOutputEventBlock midiOutput;
};

} // namespace rack
