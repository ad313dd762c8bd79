// The rack's effect: a resonant filter, drive and a tempo-synced delay, on
// one bus or on each of eight buses with its own input.
#pragma once

#include "Engine.h"
#include "Synth.h"
#include "dsp/Dsp.h"

#include <atomic>
#include <vector>

namespace rack {

class EffectChannel
{
public:
	/** Room for a look-ahead of up to `maxLookAheadFrames`. */
	void prepare (double sampleRate, size_t delayFrames, size_t maxLookAheadFrames);
	/** Delays the whole output by `frames` (at most the prepared room) from
	    now on: the latency the unit reports. A change starts the delay empty. */
	void setLookAheadFrames (size_t frames);
	void reset ();
	void process (const float* const in[2], float* const out[2], uint32_t from, uint32_t to, const ParameterValues& p,
	              double tempo);

private:
	double sampleRate = 48000;
	dsp::LowPass filter[2];
	std::vector<float> delay[2];
	size_t writeAt = 0;
	std::vector<float> lookAhead[2];
	size_t lookAheadFrames = 0;
	size_t lookAheadAt = 0;
};

class EffectEngine : public Engine
{
public:
	EffectEngine (int buses, const ParameterValues& parameters);
	/** Seconds by which the output lags, from the next block on; any thread. */
	void setLookAhead (double seconds) { lookAheadSeconds.store (seconds); }
	/** How long the output may go on after the input falls silent: the
	    look-ahead, then echoes until they are 60 dB down. Any thread. */
	double tailTime () const;
	void prepare (double sampleRate, uint32_t maxFrames) override;
	void reset () override;
	void midi (const uint8_t*, int) override {}
	void beginBlock (int64_t blockStart, const HostTime& host, const platform::AUMIDIOutputEventBlock* midiOut) override;
	void process (const Buffers& buffers, uint32_t from, uint32_t to) override;

private:
	std::vector<EffectChannel> channels;
	ParameterValues parameters;
	double tempo = 120.0;
	double sampleRate = 48000.0;
	std::atomic<double> lastTempo {120.0}; // what tailTime reads
	std::atomic<double> lookAheadSeconds {0};
};

} // namespace rack
