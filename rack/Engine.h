// What renders inside a rack unit: the synthesizer or the effect.
#pragma once

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"

#include <cstdint>

namespace rack {

/** What the host said of its transport and tempo for the block. */
struct HostTime
{
	bool known = false;   // the host answered the musical-context question
	bool moving = false;  // the transport is playing
	double tempo = 120.0; // beats per minute
	double beat = 0.0;    // beat position of the block's first sample
};

/** Channel buffers of every bus for one block: outputs to fill, inputs to read. */
struct Buffers
{
	static constexpr int kMaxBuses = 8;
	float* out[kMaxBuses][2] = {};
	const float* in[kMaxBuses][2] = {};
	int buses = 0;
};

class Engine
{
public:
	virtual ~Engine () = default;
	/** Off the audio thread: size every buffer for `maxFrames` at `sampleRate`. */
	virtual void prepare (double sampleRate, uint32_t maxFrames) = 0;
	virtual void reset () = 0;
	/** A MIDI 1.0 channel message, applied at the current sample. */
	virtual void midi (const uint8_t* bytes, int length) = 0;
	/** The start of a block: where it stands in time, and where emitted MIDI goes. */
	virtual void beginBlock (int64_t blockStart, const HostTime& host, const platform::AUMIDIOutputEventBlock* midiOut) = 0;
	/** Renders samples [from, to) of the block. */
	virtual void process (const Buffers& buffers, uint32_t from, uint32_t to) = 0;
};

} // namespace rack
