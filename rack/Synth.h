// The rack's polyphonic synthesizer: one part, or eight parts on eight buses.
#pragma once

#include "Engine.h"
#include "dsp/Dsp.h"

#include <array>
#include <vector>

namespace rack {

/** The unit's parameters by address (index 0 unused), read for their current value (0 to 100). */
using ParameterValues = std::array<const platform::AUParameter*, 33>;

class Arpeggiator
{
public:
	/** Notes held by the player, kept sorted. */
	void hold (int note);
	void letGo (int note);
	void clear () { count = 0; }
	bool empty () const { return count == 0; }
	/** The step's note: the held notes upwards, over `octaves` octaves. */
	int noteFor (int64_t step, int octaves) const;

private:
	std::array<int, 32> held {};
	int count = 0;
};

class SynthPart
{
public:
	static constexpr int kVoices = 16;

	void prepare (double sampleRate);
	void reset ();
	void midi (uint8_t status, uint8_t data1, uint8_t data2);
	/** Renders into `left` and `right` (added), samples [from, to). */
	void render (float* left, float* right, uint32_t from, uint32_t to, const ParameterValues& p);

	// Block timing for the arpeggiator.
	void beginBlock (int64_t start, const HostTime& host, const platform::AUMIDIOutputEventBlock* midiOut);

private:
	struct Voice
	{
		int note = -1;
		int channel = 0;
		double velocity = 0;
		bool held = false;      // key down
		bool sustained = false; // key up while the pedal is down
		uint64_t age = 0;
		dsp::Oscillator osc1;
		dsp::Oscillator osc2;
		dsp::LowPass filterL;
		dsp::Envelope amp;
		dsp::Envelope filterEnv;
	};

	void noteOn (int channel, int note, int velocity);
	void noteOff (int channel, int note);
	void allNotesOff ();
	void arpeggiate (uint32_t sample, const ParameterValues& p);
	void emit (uint32_t sample, uint8_t status, uint8_t note, uint8_t velocity);

	double sampleRate = 48000;
	std::array<Voice, kVoices> voices;
	uint64_t clock = 0;
	dsp::Lfo lfo;
	double modWheel = 0;
	double volume = 1;
	double pressure = 0;
	double bend = 0; // -1 to 1
	bool sustain = false;
	int lastChannel = 0;

	Arpeggiator arp;
	bool arpActive = false;
	int arpVelocity = 100;
	int arpSounding = -1;
	int64_t arpStep = -1;
	int64_t blockStart = 0;
	HostTime host;
	const platform::AUMIDIOutputEventBlock* midiOut = nullptr;
};

class SynthEngine : public Engine
{
public:
	SynthEngine (int parts, const ParameterValues& parameters);
	void prepare (double sampleRate, uint32_t maxFrames) override;
	void reset () override;
	void midi (const uint8_t* bytes, int length) override;
	void beginBlock (int64_t blockStart, const HostTime& host, const platform::AUMIDIOutputEventBlock* midiOut) override;
	void process (const Buffers& buffers, uint32_t from, uint32_t to) override;

private:
	std::vector<SynthPart> parts;
	ParameterValues parameters;
};

} // namespace rack
