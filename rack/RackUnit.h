// The rack's audio unit: the synthesizer or the effect, with one bus or
// eight, behind the platform's audio-unit interface.
#pragma once

#include "Effect.h"
#include "Engine.h"
#include "Synth.h"

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace rack {

class RackUnit : public platform::AUAudioUnit
{
public:
	explicit RackUnit (const platform::AudioComponentDescription& description);
	~RackUnit () override;

	bool isEffect () const { return effect; }

	platform::AUAudioUnitBusArray* inputBusses () const override { return inputs.get (); }
	platform::AUAudioUnitBusArray* outputBusses () const override { return outputs.get (); }
	bool allocateRenderResourcesAndReturnError (platform::NSError** outError) override;
	void deallocateRenderResources () override;
	platform::AURenderBlock renderBlock () override;
	platform::AUParameterTree* parameterTree () const override { return tree.get (); }
	/** Holds the current factory preset's number under "preset" when there is one. */
	platform::StrongRef<platform::NSDictionary> fullState () const override;
	/** The effect's look-ahead ("lookAhead" in its state, milliseconds up to
	    100): a fixed delay of the output, which it reports. */
	void setFullState (platform::NSDictionary* state) override;
	double latency () const override { return lookAheadSeconds.load (); }
	/** The effect's delay tail; the synthesizer reports none. */
	double tailTime () const override;
	platform::StrongRef<platform::NSArray> factoryPresets () const override { return presets; }
	/** A factory preset sets all 32 parameters; any other is only recorded. */
	void setCurrentPreset (platform::AUAudioUnitPreset* preset) override;
	const char* className () const override { return "RackUnit"; }

protected:
	platform::StrongRef<platform::NSViewController> makeViewController () override;
	platform::AUScheduleParameterBlock internalScheduleParameterBlock () override;
	platform::AUScheduleMIDIEventBlock internalScheduleMIDIEventBlock () override;

private:
	struct Event
	{
		platform::AUEventSampleTime time; // on the render time stamp's line, or immediate plus an offset
		bool parameter;
		platform::AUParameterAddress address;
		platform::AUValue value;
		uint8_t bytes[3];
		uint8_t length;
	};
	static constexpr size_t kMaxEvents = 1024;
	// Offsets past AUEventSampleTimeImmediate that still mean "immediately".
	static constexpr platform::AUEventSampleTime kImmediateWindow = 4096;

	platform::AUAudioUnitStatus render (platform::AudioUnitRenderActionFlags* flags, const platform::AudioTimeStamp* timeStamp, platform::AUAudioFrameCount frames,
	                          platform::NSInteger bus, platform::AudioBufferList* output, const platform::AURenderPullInputBlock* pull);
	platform::AUAudioUnitStatus renderBlockOfAllBuses (platform::AudioUnitRenderActionFlags* flags, const platform::AudioTimeStamp* timeStamp,
	                                         platform::AUAudioFrameCount frames, const platform::AURenderPullInputBlock* pull);
	HostTime askHost () const;
	void schedule (const Event& event);

	bool effect;
	int busCount;
	std::string subtype;
	platform::StrongRef<platform::AUAudioUnitBusArray> inputs;
	platform::StrongRef<platform::AUAudioUnitBusArray> outputs;
	platform::StrongRef<platform::AUParameterTree> tree;
	platform::StrongRef<platform::NSArray> presets;
	ParameterValues parameters {};
	std::array<std::string, 33> names;
	std::unique_ptr<Engine> engine;
	EffectEngine* effectEngine = nullptr; // the engine, when the unit is an effect
	std::atomic<double> lookAheadSeconds {0};

	// Render state, prepared in allocateRenderResources.
	platform::AUAudioFrameCount maxFrames = 0;
	std::vector<float> busMemory;
	std::array<Event, kMaxEvents> events {};
	size_t eventCount = 0;
	double renderedTime = -1;
	platform::AUAudioFrameCount renderedFrames = 0;
	platform::NSInteger lastBus = -1;
	platform::AUHostTransportStateBlock transport;
	platform::AUHostMusicalContextBlock musicalContext;
	platform::AUMIDIOutputEventBlock midiOutput;
};

} // namespace rack
