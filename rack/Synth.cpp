/*
 * Plays MIDI notes as subtractive synthesis, one independent part per output bus. The engine
 * routes messages to parts by channel and hands each part the block's start time, host clock and
 * MIDI output; beginBlock must therefore come before process. A part's render walks its range in
 * short chunks: it first lets the arpeggiator start or stop notes, then recalculates pitch and
 * filter, then adds its voices sample by sample. Incoming keys go to the voices directly or, while
 * the arpeggiator runs, only into its list of held keys.
 */
#include "Synth.h"

#include "Parameters.h"

#include <algorithm>
#include <cmath>

namespace rack {

namespace {

constexpr uint32_t kControlPeriod = 32; // samples between updates of pitch and filter

// Turns a non-finite value into 0 and clamps the rest, so the formulas below can rely on 0 to 100.
double param (const ParameterValues& p, int address)
{
	const float value = p[static_cast<size_t> (address)]->value ();
	return std::isfinite (value) ? std::clamp (static_cast<double> (value), 0.0, 100.0) : 0.0;
}

// Splits the knob into four equal zones, from one step per beat down to eight: 60 gives a quarter
// of a beat.
double stepBeats (double rate)
{
	return rate < 25 ? 1.0 : rate < 50 ? 0.5 : rate < 75 ? 0.25 : 0.125;
}

} // namespace

//---Arpeggiator---------------------------------------------------------------

void Arpeggiator::hold (int note)
{
	// When the list is full, further keys are ignored.
	if (count >= static_cast<int> (held.size ()))
		return;
	for (int i = 0; i < count; ++i)
		if (held[static_cast<size_t> (i)] == note)
			return;
	// Insertion keeps the keys sorted by pitch, which noteFor relies on: adding 64 to 60, 67 moves
	// 67 up and puts 64 between them.
	int at = count++;
	while (at > 0 && held[static_cast<size_t> (at - 1)] > note)
	{
		held[static_cast<size_t> (at)] = held[static_cast<size_t> (at - 1)];
		--at;
	}
	held[static_cast<size_t> (at)] = note;
}

void Arpeggiator::letGo (int note)
{
	for (int i = 0; i < count; ++i)
		if (held[static_cast<size_t> (i)] == note)
		{
			// Closes the gap without disturbing the order. A note that is not in the list changes
			// nothing.
			for (int j = i; j + 1 < count; ++j)
				held[static_cast<size_t> (j)] = held[static_cast<size_t> (j + 1)];
			--count;
			return;
		}
}

// Walks up the held keys, then repeats them an octave higher. It divides by the key count, so the
// list must not be empty. With 60, 64, 67 and two octaves, step 4 has index 4: key 64 plus one
// octave, 76.
int Arpeggiator::noteFor (int64_t step, int octaves) const
{
	const int64_t length = static_cast<int64_t> (count) * octaves;
	// The second modulo keeps steps before the song's start in range: step -1 of 6 becomes 5.
	const int64_t index = ((step % length) + length) % length;
	const int note = held[static_cast<size_t> (index % count)] + 12 * static_cast<int> (index / count);
	return std::min (note, 127);
}

//---One part------------------------------------------------------------------

void SynthPart::prepare (double rate)
{
	sampleRate = rate;
	reset ();
}

void SynthPart::reset ()
{
	for (Voice& voice : voices)
		voice = Voice {};
	arp.clear ();
	arpSounding = -1;
	arpStep = -1;
	sustain = false;
	bend = 0;
	pressure = 0;
	modWheel = 0;
	volume = 1;
}

// Keeps the output pointer without copying the block behind it, so it must stay valid while the
// block is rendered.
void SynthPart::beginBlock (int64_t start, const HostTime& time, const platform::AUMIDIOutputEventBlock* output)
{
	blockStart = start;
	host = time;
	midiOut = output;
}

void SynthPart::emit (uint32_t sample, uint8_t status, uint8_t note, uint8_t velocity)
{
	// Both the pointer and the block it points to may be empty; then nothing is sent.
	if (!midiOut || !*midiOut)
		return;
	const platform::UInt8 bytes[3] = {status, note, velocity};
	(**midiOut) (blockStart + static_cast<int64_t> (sample), 0, 3, bytes);
}

void SynthPart::noteOn (int channel, int note, int velocity)
{
	// A silent voice is the first choice, since taking it cuts nothing off.
	Voice* chosen = nullptr;
	for (Voice& voice : voices)
		if (!voice.amp.active ())
		{
			chosen = &voice;
			break;
		}
	// Stealing: the oldest released voice, else the oldest one.
	if (!chosen)
		for (Voice& voice : voices)
			if (!voice.held && !voice.sustained && (!chosen || voice.age < chosen->age))
				chosen = &voice;
	if (!chosen)
		for (Voice& voice : voices)
			if (!chosen || voice.age < chosen->age)
				chosen = &voice;
	Voice& voice = *chosen;
	const bool wasSilent = !voice.amp.active ();
	voice.note = note;
	voice.channel = channel;
	voice.velocity = velocity / 127.0;
	voice.held = true;
	voice.sustained = false;
	// A growing count, not a time: the smallest age belongs to the voice that was started first.
	voice.age = ++clock;
	if (wasSilent)
	{
		// Only a silent voice starts from zero. A stolen one keeps its filter state and level, so
		// the sound does not jump.
		voice.filterL.reset ();
		voice.amp.level = 0;
	}
	voice.amp.start ();
	voice.filterEnv.level = 0;
	voice.filterEnv.start ();
}

void SynthPart::noteOff (int channel, int note)
{
	for (Voice& voice : voices)
	{
		// Voices already let go are skipped. If the same key sounds on several voices, all of them
		// are released.
		if (!voice.held || voice.note != note || voice.channel != channel)
			continue;
		voice.held = false;
		// With the pedal down the voice sounds on and is only marked; lifting the pedal releases
		// it.
		if (sustain)
			voice.sustained = true;
		else
		{
			voice.amp.release ();
			voice.filterEnv.release ();
		}
	}
}

void SynthPart::allNotesOff ()
{
	for (Voice& voice : voices)
	{
		voice.held = false;
		voice.sustained = false;
		voice.amp.release ();
		voice.filterEnv.release ();
	}
	arp.clear ();
}

void SynthPart::midi (uint8_t status, uint8_t data1, uint8_t data2)
{
	const int channel = status & 0x0F;
	lastChannel = channel;
	switch (status & 0xF0)
	{
		case 0x90:
			if (data2 > 0)
			{
				// Keys are followed whether or not the arpeggiator plays them.
				arp.hold (data1);
				arpVelocity = data2;
				if (!arpActive)
					noteOn (channel, data1, data2);
				break;
			}
			// A note-on with velocity 0 counts as a note-off.
			[[fallthrough]];
		case 0x80:
			arp.letGo (data1);
			// While the arpeggiator runs it decides when voices end; letting go of a key only
			// shortens its pattern.
			if (!arpActive)
				noteOff (channel, data1);
			break;
		case 0xB0:
			switch (data1)
			{
				case 1: modWheel = data2 / 127.0; break;
				case 7: volume = data2 / 127.0; break;
				case 64:
					sustain = data2 >= 64;
					if (!sustain)
						for (Voice& voice : voices)
							if (voice.sustained)
							{
								// Keys still held down are not marked, so they survive the lifting
								// of the pedal.
								voice.sustained = false;
								voice.amp.release ();
								voice.filterEnv.release ();
							}
					break;
				case 120:
				case 123: allNotesOff (); break;
				default: break;
			}
			break;
		case 0xD0: pressure = data1 / 127.0; break;
		// Joins two 7-bit halves into 14 bits around 8192: bytes 0 and 64 give 0, the lowest value
		// gives -1 and the highest just under 1.
		case 0xE0: bend = ((data2 << 7 | data1) - 8192) / 8192.0; break;
		default: break;
	}
}

void SynthPart::arpeggiate (uint32_t sample, const ParameterValues& p)
{
	// The steps follow the song position, so without a known, moving host the keys play as plain
	// notes.
	const bool wanted = param (p, kArpeggiator) >= 50 && host.known && host.moving;
	if (wanted != arpActive)
	{
		if (!wanted && arpSounding >= 0)
		{
			noteOff (lastChannel, arpSounding);
			emit (sample, static_cast<uint8_t> (0x80 | lastChannel), static_cast<uint8_t> (arpSounding), 0);
			arpSounding = -1;
		}
		// Keys that sounded as plain notes give way to the arpeggiator.
		if (wanted)
			for (Voice& voice : voices)
				if (voice.held)
				{
					// Released directly and not through noteOff, so a pressed pedal does not keep
					// them.
					voice.held = false;
					voice.amp.release ();
					voice.filterEnv.release ();
				}
		arpActive = wanted;
		arpStep = -1;
	}
	if (!arpActive)
		return;
	const double beats = stepBeats (param (p, kArpRate));
	// The host's beat belongs to the block's start. At beat 4, tempo 120 and 48000 Hz, sample
	// 12000 is at beat 4.5, which is step 18 with quarter-beat steps.
	const double beat = host.beat + sample * host.tempo / 60.0 / sampleRate;
	const double position = beat / beats;
	const auto step = static_cast<int64_t> (std::floor (position));
	// The share of a step that sounds: 0.05 at 0, 0.525 at 50. At 100 it is 1, so only the next
	// step ends the note.
	const double gate = 0.05 + 0.95 * param (p, kArpGate) / 100.0;
	if (arpSounding >= 0 && (step != arpStep || position - static_cast<double> (step) >= gate))
	{
		// The old note ends before the new one starts; in the other order, a repeated pitch would
		// be released as soon as it began.
		noteOff (lastChannel, arpSounding);
		emit (sample, static_cast<uint8_t> (0x80 | lastChannel), static_cast<uint8_t> (arpSounding), 0);
		arpSounding = -1;
	}
	if (step != arpStep)
	{
		// Recorded even with no keys held, so a key pressed in mid-step waits for the next step.
		arpStep = step;
		if (!arp.empty ())
		{
			// The factor just under 4 keeps the top at four octaves: 100 gives 1 + 3, and 26 gives
			// 1 + 1.
			const int octaves = 1 + static_cast<int> (param (p, kArpOctaves) / 100.0 * 3.999);
			arpSounding = arp.noteFor (step, octaves);
			noteOn (lastChannel, arpSounding, arpVelocity);
			emit (sample, static_cast<uint8_t> (0x90 | lastChannel), static_cast<uint8_t> (arpSounding),
			      static_cast<uint8_t> (arpVelocity));
		}
	}
}

// Adds to the buffers, so the caller must clear the range first. Parameters are read once per
// call.
void SynthPart::render (float* left, float* right, uint32_t from, uint32_t to, const ParameterValues& p)
{
	const double shape = param (p, kWaveform) / 100.0;
	// The knob counts in cents: 100 puts the second oscillator a semitone higher.
	const double detune = std::pow (2.0, param (p, kDetune) / 1200.0);
	const double cutoff = dsp::exponential (param (p, kCutoff), 20.0, 20000.0);
	const double damping = dsp::LowPass::damping (param (p, kResonance) / 100.0);
	const double envelopeOctaves = 6.0 * param (p, kFilterEnvelope) / 100.0;
	const double attack = dsp::exponential (param (p, kAttack), 0.001, 5.0);
	const double decay = dsp::exponential (param (p, kDecay), 0.005, 5.0);
	const double sustainLevel = param (p, kSustain) / 100.0;
	const double release = dsp::exponential (param (p, kRelease), 0.005, 8.0);
	const double lfoRate = dsp::exponential (param (p, kLfoRate), 0.05, 20.0);
	const double lfoPitch = param (p, kLfoPitch) / 100.0 + 0.5 * modWheel;
	const double lfoCutoff = 2.0 * param (p, kLfoCutoff) / 100.0;
	// Squaring makes the knob finer at the quiet end: 50 leaves a quarter of the full level.
	const double master = std::pow (param (p, kVolume) / 100.0, 2.0) * volume * 0.25;
	const double bendSemitones = bend * 24.0 * param (p, kBendRange) / 100.0;

	for (uint32_t chunk = from; chunk < to;)
	{
		arpeggiate (chunk, p);
		// A running arpeggiator gets one-sample chunks, so its notes start and stop on the exact
		// sample.
		const uint32_t end = std::min (to, chunk + (host.known && arpActive ? 1u : kControlPeriod));
		// Advanced once per chunk for all voices and scaled by the chunk's length, so its speed
		// does not depend on the chunk size.
		const double lfoValue = lfo.next (lfoRate * (end - chunk), sampleRate);
		for (Voice& voice : voices)
		{
			if (!voice.amp.active ())
				continue;
			const double pitch = voice.note - 69 + bendSemitones + lfoValue * lfoPitch;
			// Cycles per sample, counted from note 69 at 440 Hz: note 81 gives 880 Hz. The cap
			// keeps it below half the sample rate.
			const double dt = std::min (0.45, 440.0 * std::pow (2.0, pitch / 12.0) / sampleRate);
			const double dt2 = std::min (0.45, dt * detune);
			// The exponent is in octaves, so envelope, LFO and pressure add up before they scale
			// the cutoff. Full pressure alone multiplies it by 4.
			const double fc = cutoff * std::pow (2.0, envelopeOctaves * voice.filterEnv.level + lfoCutoff * lfoValue + 2.0 * pressure);
			const double g = dsp::LowPass::coefficient (fc, sampleRate);
			const double gain = master * voice.velocity;
			for (uint32_t i = chunk; i < end; ++i)
			{
				const double amp = voice.amp.next (attack, decay, sustainLevel, release, sampleRate);
				voice.filterEnv.next (attack, decay, sustainLevel, release, sampleRate);
				const double raw = voice.osc1.next (dt, shape) + 0.5 * voice.osc2.next (dt2, shape);
				const double out = voice.filterL.process (raw, g, damping) * amp * gain;
				left[i] += static_cast<float> (out);
				right[i] += static_cast<float> (out);
			}
		}
		chunk = end;
	}
}

//---The engine----------------------------------------------------------------

SynthEngine::SynthEngine (int partCount, const ParameterValues& values) : parts (static_cast<size_t> (partCount)), parameters (values) {}

void SynthEngine::prepare (double sampleRate, uint32_t)
{
	for (SynthPart& part : parts)
		part.prepare (sampleRate);
}

void SynthEngine::reset ()
{
	for (SynthPart& part : parts)
		part.reset ();
}

void SynthEngine::midi (const uint8_t* bytes, int length)
{
	// Drops empty messages, stray data bytes and system messages, which carry no channel.
	if (length < 1 || bytes[0] < 0x80 || bytes[0] >= 0xF0)
		return;
	const uint8_t data1 = length > 1 ? bytes[1] & 0x7F : 0;
	// Missing bytes count as 0, so a note-on without a velocity acts as a note-off.
	const uint8_t data2 = length > 2 ? bytes[2] & 0x7F : 0;
	// Channel n plays on part n mod the number of parts.
	parts[static_cast<size_t> ((bytes[0] & 0x0F) % parts.size ())].midi (bytes[0], data1, data2);
}

void SynthEngine::beginBlock (int64_t blockStart, const HostTime& host, const platform::AUMIDIOutputEventBlock* midiOut)
{
	for (SynthPart& part : parts)
		part.beginBlock (blockStart, host, midiOut);
}

void SynthEngine::process (const Buffers& buffers, uint32_t from, uint32_t to)
{
	for (size_t i = 0; i < parts.size () && static_cast<int> (i) < buffers.buses; ++i)
	{
		float* left = buffers.out[i][0];
		float* right = buffers.out[i][1];
		// Clears just this range, so a block can be rendered in pieces without losing the earlier
		// ones.
		std::fill (left + from, left + to, 0.f);
		std::fill (right + from, right + to, 0.f);
		parts[i].render (left, right, from, to, parameters);
	}
}

} // namespace rack
