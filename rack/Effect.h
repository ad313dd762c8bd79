// The rack's effect: a resonant filter, drive and a tempo-synced delay, on
// one bus or on each of eight buses with its own input.
#pragma once

#include "Engine.h"
#include "Synth.h"
#include "dsp/Dsp.h"

#include <vector>

namespace rack {

class EffectChannel
{
public:
	void prepare (double sampleRate, size_t delayFrames);
	void reset ();
	void process (const float* const in[2], float* const out[2], uint32_t from, uint32_t to, const ParameterValues& p,
	              double tempo);

private:
	double sampleRate = 48000;
	dsp::LowPass filter[2];
	std::vector<float> delay[2];
	size_t writeAt = 0;
};

class EffectEngine : public Engine
{
public:
	EffectEngine (int buses, const ParameterValues& parameters);
	void prepare (double sampleRate, uint32_t maxFrames) override;
	void reset () override;
	void midi (const uint8_t*, int) override {}
	void beginBlock (int64_t blockStart, const HostTime& host, const platform::AUMIDIOutputEventBlock* midiOut) override;
	void process (const Buffers& buffers, uint32_t from, uint32_t to) override;

private:
	std::vector<EffectChannel> channels;
	ParameterValues parameters;
	double tempo = 120.0;
};

} // namespace rack
