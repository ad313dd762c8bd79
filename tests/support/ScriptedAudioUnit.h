// A rack audio unit for tests: registered in this process for the four rack
// descriptions, it records every call it receives, in order, and does on
// render what the test scripted. Render-time recording never allocates.
#pragma once

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

struct ScheduledParameter
{
	platform::AUEventSampleTime time;
	platform::AUAudioFrameCount ramp;
	platform::AUParameterAddress address;
	platform::AUValue value;
};

struct ScheduledMIDI
{
	platform::AUEventSampleTime time;
	platform::UInt8 cable;
	platform::NSInteger length;
	/** The first bytes (SysEx is longer), and the last. */
	std::array<uint8_t, 8> bytes;
	uint8_t last;
};

struct RenderCall
{
	double sampleTime;
	platform::UInt64 hostTime;
	platform::UInt32 timeStampFlags;
	platform::AUAudioFrameCount frames;
	platform::NSInteger bus;
	platform::UInt32 actionFlags;
};

/** Fixed-capacity record filled on the audio thread. */
template <typename T, size_t N = 4096>
class Recording
{
public:
	void add (const T& item)
	{
		const size_t n = count.load (std::memory_order_relaxed);
		if (n < N)
		{
			items[n] = item;
			count.store (n + 1, std::memory_order_release);
		}
	}
	std::vector<T> all () const { return std::vector<T> (items.begin (), items.begin () + count.load ()); }
	size_t size () const { return count.load (); }
	void clear () { count.store (0); }

private:
	std::array<T, N> items {};
	std::atomic<size_t> count {0};
};

class ScriptedAudioUnit : public platform::AUAudioUnit
{
public:
	/** What a render call may do besides recording; runs on the audio thread. */
	struct RenderScript
	{
		platform::AUAudioUnitStatus status = platform::noErr;
		/** Effect: input bus pulled for each output bus (-1: the output bus itself). */
		platform::NSInteger pullBus = -1;
		/** Instrument: pull input with the unit's own memory (true) or none (false). */
		bool instrumentPulls = false;
		bool instrumentPullsWithoutMemory = false;
		/** Ask the host's transport and musical context during each render. */
		bool askHost = false;
		/** MIDI to emit during the first render call of each block: time relative to the block start. */
		std::vector<std::pair<platform::AUEventSampleTime, std::vector<uint8_t>>> midiOut;
		/** Absolute sample times instead of relative ones for midiOut. */
		bool midiOutAbsolute = false;
	};

	struct HostAnswers
	{
		platform::BOOL transportAnswered = false;
		platform::AUHostTransportStateFlags flags = 0;
		double samplePosition = -1;
		double cycleStart = -1;
		double cycleEnd = -1;
		platform::BOOL contextAnswered = false;
		double tempo = -1;
		double numerator = -1;
		platform::NSInteger denominator = -1;
		double beat = -1;
		platform::NSInteger offsetToNextBeat = -77;
		double downbeat = -77;
	};

	explicit ScriptedAudioUnit (const platform::AudioComponentDescription& description);

	bool isEffect () const;
	platform::NSUInteger busCount () const;

	/** Control-side calls, in order ("setMaximumFramesToRender 1024", "output0.setFormat 48000/2", ...). */
	std::vector<std::string> calls () const;
	void clearCalls ();

	RenderScript script;
	Recording<ScheduledParameter> parameters;
	Recording<ScheduledMIDI> midi;
	Recording<RenderCall> renders;
	Recording<float, 8> instrumentPullSamples; // first sample of each pulled buffer
	HostAnswers lastHostAnswers;
	std::atomic<int> viewControllerRequests {0};
	/** What the unit reports, in seconds; announceLatency also tells its observers. */
	std::atomic<double> reportedLatency {0};
	std::atomic<double> reportedTail {0};
	void announceLatency (double seconds);
	/** Whether it was rendering offline when it last allocated. */
	std::atomic<bool> offlineAtAllocation {false};

	double latency () const override { return reportedLatency.load (); }
	double tailTime () const override { return reportedTail.load (); }

	/** Factory presets numbered 10, 20, ... (as units may number them), set at creation. */
	std::vector<std::string> presetNames;
	platform::StrongRef<platform::NSArray> factoryPresets () const override;
	/** Recorded as "setCurrentPreset <number>"; sets parameter 1 to the number. */
	void setCurrentPreset (platform::AUAudioUnitPreset* preset) override;

	/** Values that state or presets set and that have not reached the tree yet (see valuesLagMilliseconds). */
	std::atomic<int> lateValuesPending {0};

	/** Emits automation events through the parameter tree, as the unit's own view would. */
	void emitAutomation (const std::vector<platform::AUParameterAutomationEvent>& events);

	// AUAudioUnit
	platform::AUAudioUnitBusArray* inputBusses () const override { return inputs.get (); }
	platform::AUAudioUnitBusArray* outputBusses () const override { return outputs.get (); }
	void setMaximumFramesToRender (platform::AUAudioFrameCount frames) override;
	bool allocateRenderResourcesAndReturnError (platform::NSError** outError) override;
	void deallocateRenderResources () override;
	platform::AURenderBlock renderBlock () override;
	platform::AUScheduleParameterBlock internalScheduleParameterBlock () override;
	platform::AUScheduleMIDIEventBlock internalScheduleMIDIEventBlock () override;
	void setTransportStateBlock (platform::AUHostTransportStateBlock block) override;
	void setMusicalContextBlock (platform::AUHostMusicalContextBlock block) override;
	void setMIDIOutputEventBlock (platform::AUMIDIOutputEventBlock block) override;
	platform::AUParameterTree* parameterTree () const override { return hasParameters ? tree.get () : nullptr; }
	bool supportsMPE () const override { return declaresMPE; }
	/** What setFullState stored (an empty dictionary at first). */
	platform::StrongRef<platform::NSDictionary> fullState () const override;
	/** Stores the state; numbers under "p1" to "p32" become parameter values. */
	void setFullState (platform::NSDictionary* state) override;
	std::atomic<int> fullStateCalls {0};
	platform::StrongRef<platform::NSViewController> lastViewController () const;

	void record (std::string call);

protected:
	platform::StrongRef<platform::NSViewController> makeViewController () override;
	void requestViewControllerWithCompletionHandler (platform::AUViewControllerHandler handler) override;

private:
	/** What a state or preset sets, now or (out of process) later. */
	void setValues (std::vector<std::pair<platform::AUParameterAddress, platform::AUValue>> values);
	platform::AUAudioUnitStatus render (platform::AudioUnitRenderActionFlags* flags, const platform::AudioTimeStamp* timeStamp,
	                          platform::AUAudioFrameCount frames, platform::NSInteger bus, platform::AudioBufferList* output,
	                          const platform::AURenderPullInputBlock* pull);

	platform::StrongRef<platform::AUAudioUnitBusArray> inputs;
	platform::StrongRef<platform::AUAudioUnitBusArray> outputs;
	platform::StrongRef<platform::AUParameterTree> tree;
	const bool hasParameters;
	const bool declaresMPE;
	mutable std::mutex callMutex;
	std::vector<std::string> callLog;
	// Cached at allocation, as units do.
	platform::AUHostTransportStateBlock transport;
	platform::AUHostMusicalContextBlock musical;
	platform::AUMIDIOutputEventBlock midiOutput;
	std::vector<float> pullMemory;
	platform::StrongRef<platform::NSDictionary> state;
	platform::StrongRef<platform::NSViewController> viewController;
};

/** The test's rack: decides how instantiations of the rack descriptions end. */
class ScriptedRack
{
public:
	enum class Delivery
	{
		none,        // no unit: the instantiation delivers nil
		immediately, // a new unit at once
		held,        // a new unit once release() is called
	};

	static ScriptedRack& instance ();

	/** Registers the four descriptions (once per process) and sets the delivery. */
	void install (Delivery delivery);
	void setDelivery (Delivery delivery);
	/** Lets held instantiations finish. */
	void release ();
	/** Waits until `count` units have been made. */
	bool waitForUnits (size_t count, std::chrono::milliseconds limit = std::chrono::seconds (10));
	std::vector<platform::StrongRef<ScriptedAudioUnit>> units () const;
	platform::StrongRef<ScriptedAudioUnit> lastUnit () const;
	/** Back to no unit, nothing held, no units kept. */
	void reset ();
	/** Registered in this process: rack descriptions then never reach an extension. */
	bool installed () const;

	/** View controllers the units deliver: a view of this frame, or none. */
	std::atomic<bool> deliverViewController {true};
	/** Units run out of memory when the render wiring sets their maximum frames. */
	std::atomic<bool> failWiring {false};
	/** Units run out of memory taking a state. */
	std::atomic<bool> failFullState {false};
	/** Out of process: a state's or preset's values reach the unit's tree
	    this long after setFullState or setCurrentPreset return, through its
	    observers (value events); 0 for at once. */
	std::atomic<int> valuesLagMilliseconds {0};
	/** Units made from now on declare MPE. */
	std::atomic<bool> mpe {false};
	/** Units made from now on have no parameters of their own (no tree, no parameter schedule block). */
	std::atomic<bool> withoutParameters {false};
	/** Out of process: a view controller comes this long after it was asked for; 0 for as the platform has it. */
	std::atomic<int> viewControllerLagMilliseconds {0};
	/** Factory presets of the units made from now on. */
	void setFactoryPresets (std::vector<std::string> names);

private:
	platform::StrongRef<platform::AUAudioUnit> make (const platform::AudioComponentDescription& description);

	mutable std::mutex mutex;
	std::condition_variable changed;
	Delivery delivery = Delivery::none;
	bool released = false;
	bool registered = false;
	std::vector<platform::StrongRef<ScriptedAudioUnit>> made;
	std::vector<std::string> presetNames;
};

} // namespace testing_support
