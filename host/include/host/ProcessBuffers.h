// Everything one process call needs: 32-bit channel buffers per bus, event
// lists, parameter changes and a process context, all allocated up front.
#pragma once

#include "host/EventList.h"
#include "host/ParameterChanges.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <vector>

namespace host {

/** Tempo, time signature and transport for the blocks of a run. */
struct Transport
{
	double sampleRate = 44100.0;
	double tempo = 120.0;
	Steinberg::int32 timeSigNumerator = 4;
	Steinberg::int32 timeSigDenominator = 4;
	bool playing = true;
};

class ProcessBuffers
{
public:
	/** Buffers for the audio buses `component` declares, each with the
	    channel count of its bus info, for blocks of up to `maxSamples`. */
	ProcessBuffers (Steinberg::Vst::IComponent* component, Steinberg::int32 maxSamples,
	                const Transport& transport = {});

	/** The process data of the next block of `numSamples` (at most maxSamples),
	    with every pointer and count as built (changes a caller made to the
	    last block's data are undone); events and changes keep what was added
	    since the last advance. */
	Steinberg::Vst::ProcessData& data (Steinberg::int32 numSamples);
	/** Moves the time line past the block just processed and clears the event
	    lists and parameter changes. */
	void advance ();

	float* channel (Steinberg::Vst::BusDirection dir, Steinberg::int32 bus, Steinberg::int32 channel);
	Steinberg::int32 busCount (Steinberg::Vst::BusDirection dir) const;
	Steinberg::int32 channelCount (Steinberg::Vst::BusDirection dir, Steinberg::int32 bus) const;
	Steinberg::int32 maxSamples () const { return capacity; }

	EventList& inputEvents () { return eventsIn; }
	EventList& outputEvents () { return eventsOut; }
	ParameterChanges& inputChanges () { return changesIn; }
	ParameterChanges& outputChanges () { return changesOut; }
	Steinberg::Vst::ProcessContext& context () { return processContext; }

private:
	struct Direction
	{
		std::vector<std::vector<float>> storage;            // one per channel, all buses
		std::vector<std::vector<Steinberg::Vst::Sample32*>> pointers; // per bus
		std::vector<Steinberg::Vst::AudioBusBuffers> buses;
	};
	void build (Steinberg::Vst::IComponent* component, Steinberg::Vst::BusDirection dir, Direction& into);
	void updateContext ();

	Steinberg::int32 capacity;
	Transport transport;
	Direction inputs;
	Direction outputs;
	EventList eventsIn;
	EventList eventsOut;
	ParameterChanges changesIn;
	ParameterChanges changesOut;
	Steinberg::Vst::ProcessContext processContext {};
	Steinberg::Vst::ProcessData processData;
	Steinberg::int64 samplePosition = 0;
	Steinberg::int64 systemTimeBase = 0;
};

} // namespace host
