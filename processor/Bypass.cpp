#include "processor/Bypass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr double kCrossfadeSeconds = 0.01;

} // namespace

namespace {

/** Whether the host processes in place: an input bus's channels are its output bus's. */
bool sharesBuffers (const HostBuses& inputs, const HostBuses& outputs)
{
	for (int32 bus = 0; bus < inputs.count () && bus < outputs.count (); ++bus)
	{
		Sample32* in[2] = {nullptr, nullptr};
		Sample32* out[2] = {nullptr, nullptr};
		if (inputs[bus].stereo (in[0], in[1]) && outputs[bus].stereo (out[0], out[1]) &&
		    (in[0] == out[0] || in[0] == out[1] || in[1] == out[0] || in[1] == out[1]))
			return true;
	}
	return false;
}

} // namespace

void Bypass::takeInput (const HostBuses& inputs, const HostBuses& outputs, BypassDelay* delay, int32 numSamples)
{
	inputKept = false;
	if (!delay || numSamples <= 0 || static_cast<size_t> (numSamples) + delay->latency >= delay->capacity + 1)
		return;
	// Without latency only a block that mixes needs the input, and only where the render overwrites it.
	if (delay->latency == 0 && ((!wantedNow && processed == 1.f) || !sharesBuffers (inputs, outputs)))
		return;
	inputKept = true;
	for (int32 channel = 0; channel < delay->channels; ++channel)
	{
		Sample32* pair[2] = {nullptr, nullptr};
		const Sample32* in = channel / 2 < inputs.count () && inputs[channel / 2].stereo (pair[0], pair[1]) ? pair[channel % 2] : nullptr;
		float* line = delay->samples.data () + static_cast<size_t> (channel) * delay->capacity;
		size_t at = delay->written;
		for (int32 i = 0; i < numSamples;)
		{
			const size_t run = std::min (static_cast<size_t> (numSamples - i), delay->capacity - at);
			if (in)
				std::memcpy (line + at, in + i, run * sizeof (float));
			else
				std::memset (line + at, 0, run * sizeof (float));
			i += static_cast<int32> (run);
			at = (at + run) % delay->capacity;
		}
	}
	delay->written = (delay->written + static_cast<size_t> (numSamples)) % delay->capacity;
}

void Bypass::mixOutputs (const HostBuses& outputs, const HostBuses& inputs, const BypassDelay* delay, int32 numSamples,
                         double sampleRate)
{
	const float target = wantedNow ? 0.f : 1.f;
	// Wanted back: the unit hears at once, so that it renders for the fade in.
	if (target == 1.f && unitBypassed.load (std::memory_order_relaxed))
	{
		unitBypassed.store (false, std::memory_order_relaxed);
		if (tellUnit)
			platform::dispatch_source_merge_data (tellUnit, 1);
	}
	if (processed == 1.f && target == 1.f)
		return;
	const float step = sampleRate > 0 ? static_cast<float> (1.0 / (kCrossfadeSeconds * sampleRate)) : 1.f;
	const float start = processed;
	float end = start;
	for (int32 bus = 0; bus < outputs.count (); ++bus)
	{
		Sample32* out[2] = {nullptr, nullptr};
		if (!outputs[bus].stereo (out[0], out[1]))
			continue;
		for (int32 c = 0; c < 2; ++c)
		{
			const int32 channel = 2 * bus + c;
			const float* line = nullptr;
			size_t at = 0;
			size_t lineLength = 0;
			if (inputKept && channel < delay->channels)
			{
				// The block's first sample entered at written - numSamples;
				// its delayed self is latency samples before that.
				line = delay->samples.data () + static_cast<size_t> (channel) * delay->capacity;
				lineLength = delay->capacity;
				at = (delay->written + 2 * delay->capacity - static_cast<size_t> (numSamples) - delay->latency) % delay->capacity;
			}
			else if (delay)
			{
				// No latency: the input as the host gave it.
				Sample32* in[2] = {nullptr, nullptr};
				if (bus < inputs.count () && inputs[bus].stereo (in[0], in[1]))
				{
					line = in[c];
					lineLength = static_cast<size_t> (numSamples) + 1;
				}
			}
			if (start == target)
			{
				// All bypass: the delayed input as it is, or silence.
				for (int32 i = 0; i < numSamples;)
				{
					const size_t run = line ? std::min (static_cast<size_t> (numSamples - i), lineLength - at) : static_cast<size_t> (numSamples);
					if (line)
						std::memcpy (out[c] + i, line + at, run * sizeof (float));
					else
						std::memset (out[c] + i, 0, run * sizeof (float));
					i += static_cast<int32> (run);
					at = 0;
				}
				continue;
			}
			float gain = start;
			for (int32 i = 0; i < numSamples; ++i)
			{
				gain = gain < target ? std::fmin (target, gain + step) : std::fmax (target, gain - step);
				const float dry = line ? line[at] : 0.f;
				out[c][i] = gain * out[c][i] + (1.f - gain) * dry;
				if (line && ++at == lineLength)
					at = 0;
			}
			end = gain;
		}
	}
	if (outputs.count () == 0 && numSamples > 0)
		end = target == 0.f ? std::fmax (0.f, start - step * static_cast<float> (numSamples))
		                    : std::fmin (1.f, start + step * static_cast<float> (numSamples));
	processed = end;
	// All bypass now: the unit may stop its own work.
	if (processed == 0.f && target == 0.f && !unitBypassed.load (std::memory_order_relaxed))
	{
		unitBypassed.store (true, std::memory_order_relaxed);
		if (tellUnit)
			platform::dispatch_source_merge_data (tellUnit, 1);
	}
}

} // namespace tavok
