/*
 * Owns the audio buffers, event lists, parameter changes and transport context that a plug-in sees
 * for each block. The constructor sizes everything from the component's buses, and the buffers
 * keep that size from then on. For each block, data () restores the structure and sets the length,
 * the caller fills the inputs and processes, and advance () then moves the position on and empties
 * the lists. `samplePosition` is the one clock from which all the context's times are derived.
 */
#include "host/ProcessBuffers.h"

#include <algorithm>
#include <chrono>

namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

ProcessBuffers::ProcessBuffers (IComponent* component, int32 maxSamples, const Transport& transport)
: capacity (std::max<int32> (maxSamples, 1)), transport (transport)
{
	build (component, kInput, inputs);
	build (component, kOutput, outputs);
	processData.processMode = kRealtime;
	processData.symbolicSampleSize = kSample32;
	data (0);
	systemTimeBase = std::chrono::duration_cast<std::chrono::nanoseconds> (
	                     std::chrono::steady_clock::now ().time_since_epoch ())
	                     .count ();
	updateContext ();
}

void ProcessBuffers::build (IComponent* component, BusDirection dir, Direction& into)
{
	const int32 count = component ? component->getBusCount (kAudio, dir) : 0;
	// Both outer vectors get their final size before the loop, because each bus keeps a pointer
	// into its own entry of `pointers`, and growing the outer vector later could invalidate
	// references into it.
	into.pointers.resize (static_cast<size_t> (std::max<int32> (count, 0)));
	into.buses.resize (into.pointers.size ());
	for (int32 bus = 0; bus < count; ++bus)
	{
		BusInfo info {};
		int32 channels = 0;
		// A bus whose info can't be read stays in place with zero channels, so the later buses
		// keep their indices.
		if (component->getBusInfo (kAudio, dir, bus, info) == kResultOk)
			channels = std::max<int32> (info.channelCount, 0);
		auto& pointers = into.pointers[static_cast<size_t> (bus)];
		for (int32 c = 0; c < channels; ++c)
		{
			into.storage.emplace_back (static_cast<size_t> (capacity), 0.f);
			pointers.push_back (into.storage.back ().data ());
		}
		AudioBusBuffers& buffers = into.buses[static_cast<size_t> (bus)];
		buffers.numChannels = channels;
		buffers.silenceFlags = 0;
		// Taken only after the last push_back, since growing the vector could move the array that
		// the plug-in is to read.
		buffers.channelBuffers32 = pointers.empty () ? nullptr : pointers.data ();
	}
}

// Sets the block length within 0 to `capacity`: with a capacity of 512, a request for 600 gives
// 512. Channel counts come from `pointers`, which the plug-in isn't handed as a count it could
// change. Sample contents are left as they are.
ProcessData& ProcessBuffers::data (int32 numSamples)
{
	// Whatever a caller changed in the last block's data is set back.
	processData.numSamples = std::clamp<int32> (numSamples, 0, capacity);
	processData.numInputs = static_cast<int32> (inputs.buses.size ());
	processData.numOutputs = static_cast<int32> (outputs.buses.size ());
	processData.inputs = inputs.buses.empty () ? nullptr : inputs.buses.data ();
	processData.outputs = outputs.buses.empty () ? nullptr : outputs.buses.data ();
	processData.inputEvents = &eventsIn;
	processData.outputEvents = &eventsOut;
	processData.inputParameterChanges = &changesIn;
	processData.outputParameterChanges = &changesOut;
	processData.processContext = &processContext;
	for (Direction* d : {&inputs, &outputs})
	{
		for (size_t bus = 0; bus < d->buses.size (); ++bus)
		{
			AudioBusBuffers& buffers = d->buses[bus];
			auto& pointers = d->pointers[bus];
			buffers.numChannels = static_cast<int32> (pointers.size ());
			buffers.channelBuffers32 = pointers.empty () ? nullptr : pointers.data ();
			buffers.silenceFlags = 0;
		}
	}
	return processData;
}

void ProcessBuffers::advance ()
{
	// Uses the length set by the last data () call, so this belongs after processing and before
	// the next data ().
	samplePosition += processData.numSamples;
	eventsIn.clear ();
	eventsOut.clear ();
	changesIn.clear ();
	changesOut.clear ();
	updateContext ();
}

void ProcessBuffers::updateContext ()
{
	ProcessContext& c = processContext;
	c.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
	          ProcessContext::kProjectTimeMusicValid | ProcessContext::kContTimeValid |
	          ProcessContext::kSystemTimeValid | ProcessContext::kBarPositionValid |
	          (transport.playing ? ProcessContext::kPlaying : 0);
	c.sampleRate = transport.sampleRate;
	c.projectTimeSamples = samplePosition;
	c.continousTimeSamples = samplePosition;
	// System time follows the samples rather than the real clock: 96000 samples at 48000 Hz give
	// the base plus 2e9 ns, however long processing took.
	c.systemTime = systemTimeBase + static_cast<int64> (1e9 * static_cast<double> (samplePosition) / transport.sampleRate);
	c.tempo = transport.tempo;
	c.timeSigNumerator = transport.timeSigNumerator;
	c.timeSigDenominator = transport.timeSigDenominator;
	// Seconds times quarter notes per second: 96000 samples at 48000 Hz and tempo 120 are 2 * 120
	// / 60 = 4 quarters.
	c.projectTimeMusic = static_cast<double> (samplePosition) / transport.sampleRate * transport.tempo / 60.0;
	// A bar's length in quarter notes: 3/4 and 6/8 both give 3. The lower limit of 1 keeps a zero
	// denominator from dividing by zero.
	const double quartersPerBar = 4.0 * transport.timeSigNumerator / std::max (transport.timeSigDenominator, 1);
	// The cast drops the fraction of a bar, which leaves the start of the current one: at 4
	// quarters in 3/4, 4 / 3 becomes 1 and the bar starts at 3.
	c.barPositionMusic = quartersPerBar * static_cast<int64> (c.projectTimeMusic / quartersPerBar);
}

float* ProcessBuffers::channel (BusDirection dir, int32 bus, int32 channel)
{
	Direction& d = dir == kInput ? inputs : outputs;
	if (bus < 0 || bus >= static_cast<int32> (d.pointers.size ()))
		return nullptr;
	auto& pointers = d.pointers[static_cast<size_t> (bus)];
	if (channel < 0 || channel >= static_cast<int32> (pointers.size ()))
		return nullptr;
	return pointers[static_cast<size_t> (channel)];
}

int32 ProcessBuffers::busCount (BusDirection dir) const
{
	return static_cast<int32> ((dir == kInput ? inputs : outputs).buses.size ());
}

int32 ProcessBuffers::channelCount (BusDirection dir, int32 bus) const
{
	const Direction& d = dir == kInput ? inputs : outputs;
	if (bus < 0 || bus >= static_cast<int32> (d.buses.size ()))
		return 0;
	return d.buses[static_cast<size_t> (bus)].numChannels;
}

} // namespace host
