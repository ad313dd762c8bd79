/*
 * Runs each bus through a low-pass filter, a tanh drive and a feedback delay, then an optional
 * look-ahead delay that makes the whole output late. EffectEngine holds one EffectChannel per bus
 * and hands each the same parameters and tempo. prepare must run first, since it sizes the delay
 * lines that process indexes. beginBlock picks up the look-ahead and the host's tempo for the
 * process calls that follow.
 */
#include "Effect.h"

#include "Parameters.h"

#include <algorithm>
#include <cmath>

namespace rack {

namespace {

constexpr double kMaxDelaySeconds = 4.0;
constexpr double kMaxLookAheadSeconds = 0.1;

// A value that isn't finite counts as 0, because clamp would let NaN through into the sound.
double param (const ParameterValues& p, int address)
{
	const float value = p[static_cast<size_t> (address)]->value ();
	return std::isfinite (value) ? std::clamp (static_cast<double> (value), 0.0, 100.0) : 0.0;
}

/** Delay length in beats: a sixteenth up to a whole bar of 4/4. */
double delayBeats (double value)
{
	// Seven equal steps: the value 50 gives 3.5, so index 3 and one beat. 100 would give 7, so the
	// index is held at 6, a whole bar.
	static const double divisions[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 4.0};
	return divisions[std::min<size_t> (6, static_cast<size_t> (value / 100.0 * 7.0))];
}

} // namespace

/** The delay's length in seconds at `tempo`. */
double delaySeconds (const ParameterValues& p, double tempo)
{
	// A bar at 20 beats per minute would last 12 seconds, so the room in the delay line caps it at
	// 4.
	return std::min (kMaxDelaySeconds, delayBeats (param (p, kFxDelayTime)) * 60.0 / std::clamp (tempo, 20.0, 999.0));
}

void EffectChannel::prepare (double rate, size_t delayFrames, size_t maxLookAheadFrames)
{
	sampleRate = rate;
	for (auto& line : delay)
		line.assign (delayFrames, 0.f);
	for (auto& line : lookAhead)
		line.assign (maxLookAheadFrames, 0.f);
	// A lower rate may leave less room, and process wraps at lookAheadFrames, which must stay
	// inside the line.
	lookAheadFrames = std::min (lookAheadFrames, maxLookAheadFrames);
	reset ();
}

void EffectChannel::setLookAheadFrames (size_t frames)
{
	frames = std::min (frames, lookAhead[0].size ());
	// beginBlock calls this for each block, so an unchanged length must return before the line is
	// cleared.
	if (frames == lookAheadFrames)
		return;
	lookAheadFrames = frames;
	for (auto& line : lookAhead)
		std::fill (line.begin (), line.end (), 0.f);
	lookAheadAt = 0;
}

void EffectChannel::reset ()
{
	for (auto& f : filter)
		f.reset ();
	for (auto& line : delay)
		std::fill (line.begin (), line.end (), 0.f);
	writeAt = 0;
	for (auto& line : lookAhead)
		std::fill (line.begin (), line.end (), 0.f);
	lookAheadAt = 0;
}

void EffectChannel::process (const float* const in[2], float* const out[2], uint32_t from, uint32_t to,
                             const ParameterValues& p, double tempo)
{
	const double g = dsp::LowPass::coefficient (dsp::exponential (param (p, kFxCutoff), 40.0, 20000.0), sampleRate);
	const double damping = dsp::LowPass::damping (param (p, kFxResonance) / 100.0);
	// Unity gain for small signals with no drive; more drive saturates sooner
	// (towards full scale, never past it).
	const double drive = 1.0 + 19.0 * param (p, kFxDrive) / 100.0;
	const size_t length = delay[0].size ();
	const double seconds = delaySeconds (p, tempo);
	// At least 1 and at most length - 1, which keeps readAt's unsigned sum from going below zero.
	// At 48000 Hz the line has 192001 frames, so the full 4 seconds, 192000, still fit.
	const size_t delayFrames = std::clamp<size_t> (static_cast<size_t> (seconds * sampleRate), 1, length > 1 ? length - 1 : 1);
	const double feedback = 0.9 * param (p, kFxFeedback) / 100.0;
	const double mix = param (p, kFxMix) / 100.0;
	// 70 is unity gain, 35 a quarter and 100 about 2.04.
	const double output = std::pow (param (p, kFxOutput) / 70.0, 2.0);
	for (uint32_t i = from; i < to; ++i)
	{
		const size_t readAt = (writeAt + length - delayFrames) % length;
		for (int c = 0; c < 2; ++c)
		{
			float x = in[c] ? in[c][i] : 0.f;
			if (!std::isfinite (x))
				x = 0.f;
			const double filtered = filter[c].process (x, g, damping);
			const double driven = std::tanh (drive * filtered);
			const double echoed = delay[c][readAt];
			double fed = driven + feedback * echoed;
			if (!std::isfinite (fed))
				fed = 0;
			delay[c][writeAt] = static_cast<float> (std::clamp (fed, -4.0, 4.0));
			const auto wet = static_cast<float> (((1.0 - mix) * driven + mix * echoed) * output);
			if (lookAheadFrames == 0)
				out[c][i] = wet;
			else
			{
				// Reading the slot before overwriting it makes the sample exactly lookAheadFrames
				// old.
				out[c][i] = lookAhead[c][lookAheadAt];
				lookAhead[c][lookAheadAt] = wet;
			}
		}
		writeAt = (writeAt + 1) % length;
		if (lookAheadFrames > 0)
			lookAheadAt = (lookAheadAt + 1) % lookAheadFrames;
	}
}

EffectEngine::EffectEngine (int buses, const ParameterValues& values) : channels (static_cast<size_t> (buses)), parameters (values) {}

void EffectEngine::prepare (double rate, uint32_t)
{
	sampleRate = rate;
	for (EffectChannel& channel : channels)
		channel.prepare (rate, static_cast<size_t> (kMaxDelaySeconds * rate) + 1,
		                 static_cast<size_t> (std::ceil (kMaxLookAheadSeconds * rate)));
}

double EffectEngine::tailTime () const
{
	// Each echo is the last one times the feedback: down 60 dB after log(0.001)/log(feedback) of them.
	const double feedback = 0.9 * param (parameters, kFxFeedback) / 100.0;
	// With feedback 30 the factor is 0.27: log(0.001)/log(0.27) is about 5.3, so 6 echoes follow
	// the first, 3.5 seconds in all at half a second each.
	const double echoes = feedback > 0 ? std::ceil (std::log (0.001) / std::log (feedback)) : 0.0;
	return lookAheadSeconds + delaySeconds (parameters, lastTempo.load ()) * (1.0 + echoes);
}

void EffectEngine::reset ()
{
	for (EffectChannel& channel : channels)
		channel.reset ();
}

void EffectEngine::beginBlock (int64_t, const HostTime& host, const platform::AUMIDIOutputEventBlock*)
{
	const auto lookAheadFrames = static_cast<size_t> (std::lround (lookAheadSeconds.load () * sampleRate));
	for (EffectChannel& channel : channels)
		channel.setLookAheadFrames (lookAheadFrames);
	// A host that gives no usable tempo leaves the last one in force, 120 until one comes.
	if (host.known && host.tempo > 0 && std::isfinite (host.tempo))
	{
		tempo = host.tempo;
		lastTempo.store (tempo, std::memory_order_relaxed);
	}
}

void EffectEngine::process (const Buffers& buffers, uint32_t from, uint32_t to)
{
	for (size_t b = 0; b < channels.size () && static_cast<int> (b) < buffers.buses; ++b)
		channels[b].process (buffers.in[b], buffers.out[b], from, to, parameters, tempo);
}

} // namespace rack
