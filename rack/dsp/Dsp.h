// Small signal-processing pieces of the rack: band-limited oscillators, a
// resonant filter, envelopes, an LFO. Header-only, allocation-free.
#pragma once

#include <algorithm>
#include <cmath>

namespace rack::dsp {

constexpr double kPi = 3.14159265358979323846;

/** The residual that band-limits a step of a naive oscillator (polyBLEP). */
inline double polyBlep (double t, double dt)
{
	if (t < dt)
	{
		t /= dt;
		return t + t - t * t - 1.0;
	}
	if (t > 1.0 - dt)
	{
		t = (t - 1.0) / dt;
		return t * t + t + t + 1.0;
	}
	return 0.0;
}

/** A saw and a square from one phase, crossfaded by `shape` (0 saw, 1 square). */
struct Oscillator
{
	double phase = 0.0;

	double next (double dt, double shape)
	{
		const double saw = 2.0 * phase - 1.0 - polyBlep (phase, dt);
		double square = phase < 0.5 ? 1.0 : -1.0;
		square += polyBlep (phase, dt);
		double shifted = phase + 0.5;
		if (shifted >= 1.0)
			shifted -= 1.0;
		square -= polyBlep (shifted, dt);
		phase += dt;
		if (phase >= 1.0)
			phase -= 1.0;
		return saw + shape * (square - saw);
	}
};

/** A state-variable low-pass filter (trapezoidal, stable at any cutoff). */
struct LowPass
{
	double ic1 = 0.0;
	double ic2 = 0.0;

	double process (double x, double g, double k)
	{
		const double a1 = 1.0 / (1.0 + g * (g + k));
		const double v3 = x - ic2;
		const double v1 = a1 * ic1 + g * a1 * v3;
		const double v2 = ic2 + g * v1;
		ic1 = 2.0 * v1 - ic1;
		ic2 = 2.0 * v2 - ic2;
		if (!std::isfinite (ic1) || !std::isfinite (ic2))
			reset ();
		return v2;
	}
	void reset () { ic1 = ic2 = 0.0; }

	/** The filter's coefficient for `cutoff` Hz, kept below Nyquist. */
	static double coefficient (double cutoff, double sampleRate)
	{
		cutoff = std::clamp (cutoff, 20.0, 0.45 * sampleRate);
		return std::tan (kPi * cutoff / sampleRate);
	}
	/** Damping for a resonance of 0 to 1. */
	static double damping (double resonance) { return 2.0 - 1.96 * std::clamp (resonance, 0.0, 1.0); }
};

/** Attack, decay, sustain, release; times in seconds. */
struct Envelope
{
	enum class Stage { idle, attack, decay, sustain, release };
	Stage stage = Stage::idle;
	double level = 0.0;

	void start () { stage = Stage::attack; }
	void release () { if (stage != Stage::idle) stage = Stage::release; }
	bool active () const { return stage != Stage::idle; }

	double next (double attack, double decay, double sustain, double releaseTime, double sampleRate)
	{
		switch (stage)
		{
			case Stage::idle: return 0.0;
			case Stage::attack:
				level += 1.0 / std::max (1.0, attack * sampleRate);
				if (level >= 1.0)
				{
					level = 1.0;
					stage = Stage::decay;
				}
				break;
			case Stage::decay:
				level += (sustain - level) * (1.0 - std::exp (-1.0 / std::max (1.0, decay * sampleRate)));
				if (std::abs (level - sustain) < 1e-4)
					stage = Stage::sustain;
				break;
			case Stage::sustain: level = sustain; break;
			case Stage::release:
				level *= std::exp (-1.0 / std::max (1.0, releaseTime * sampleRate));
				if (level < 1e-5)
				{
					level = 0.0;
					stage = Stage::idle;
				}
				break;
		}
		return level;
	}
};

/** A sine LFO. */
struct Lfo
{
	double phase = 0.0;
	double next (double rate, double sampleRate)
	{
		const double value = std::sin (2.0 * kPi * phase);
		phase += rate / sampleRate;
		if (phase >= 1.0)
			phase -= std::floor (phase);
		return value;
	}
};

/** 0 to 100 mapped exponentially onto [low, high]. */
inline double exponential (double value, double low, double high)
{
	return low * std::pow (high / low, std::clamp (value, 0.0, 100.0) / 100.0);
}

} // namespace rack::dsp
