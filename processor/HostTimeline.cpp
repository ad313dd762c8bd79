/*
 * Turns each block's process context into a full set of transport and musical values, which the
 * two const queries then hand out. beginBlock must come first, and computes tempo and signature,
 * then the beat, then the downbeat and offset that depend on them. Tempo, signature and the last
 * valid beat carry over between blocks; after a null context both queries answer false.
 */
#include "processor/HostTimeline.h"

#include <cmath>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

void HostTimeline::noteTransport (const ProcessContext& context, int32 numSamples)
{
	// A jump the unit never heard of plays wrong: it hears of each once.
	const bool playing = (context.state & ProcessContext::kPlaying) != 0;
	// A playing block should start where the last one ended: 512 samples from 1000 lead to 1512.
	// When stopped, the position should not move.
	const TSamples expected = lastProjectTime + (lastPlaying ? lastBlockLength : 0);
	if (!heardTransport || playing != lastPlaying || context.projectTimeSamples != expected)
		transportChangePending = true;
	heardTransport = true;
	lastPlaying = playing;
	lastProjectTime = context.projectTimeSamples;
	lastBlockLength = numSamples > 0 ? numSamples : 0;
}

void HostTimeline::beginBlock (const ProcessContext* context, int32 numSamples)
{
	inBlock = context != nullptr;
	if (!context)
		return;
	noteTransport (*context, numSamples);
	const uint32 state = context->state;

	transport = 0;
	if (state & ProcessContext::kPlaying)
		transport |= platform::AUHostTransportStateMoving;
	if (state & ProcessContext::kRecording)
		transport |= platform::AUHostTransportStateRecording;
	if (state & ProcessContext::kCycleActive)
		transport |= platform::AUHostTransportStateCycling;
	position = static_cast<double> ((state & ProcessContext::kContTimeValid) ? context->continousTimeSamples : context->projectTimeSamples);
	const bool cycleValid = (state & ProcessContext::kCycleValid) != 0;
	cycleStart = cycleValid ? context->cycleStartMusic : 0.0;
	cycleEnd = cycleValid ? context->cycleEndMusic : 0.0;

	// The offset below divides by tempo, so zero, negative and non-finite values are kept out.
	if ((state & ProcessContext::kTempoValid) && context->tempo > 0 && std::isfinite (context->tempo))
		tempo = context->tempo;
	if ((state & ProcessContext::kTimeSigValid) && context->timeSigNumerator > 0 && context->timeSigDenominator > 0)
	{
		numerator = static_cast<double> (context->timeSigNumerator);
		denominator = context->timeSigDenominator;
	}
	const double rate = context->sampleRate > 0 && std::isfinite (context->sampleRate) ? context->sampleRate : 0.0;
	// At 120 BPM and 48000 Hz this is 1/24000, so 12000 samples add half a beat. Without a usable
	// rate the beat stays at its last valid value, or 0.
	const double beatsPerSample = rate > 0 ? tempo / (60.0 * rate) : 0.0;
	if ((state & ProcessContext::kProjectTimeMusicValid) && std::isfinite (context->projectTimeMusic))
	{
		beat = context->projectTimeMusic;
		hadBeat = true;
		lastBeat = beat;
		// Anchored on project time, so a jump back moves the estimated beat back too.
		lastBeatAt = context->projectTimeSamples;
	}
	else if (hadBeat)
		beat = lastBeat + static_cast<double> (context->projectTimeSamples - lastBeatAt) * beatsPerSample;
	else
		beat = static_cast<double> (context->projectTimeSamples) * beatsPerSample;

	if ((state & ProcessContext::kBarPositionValid) && std::isfinite (context->barPositionMusic))
		downbeat = context->barPositionMusic;
	else
	{
		// A bar in quarter notes.
		const double bar = numerator * 4.0 / static_cast<double> (denominator);
		// In 6/8 a bar is 6 * 4 / 8 = 3 quarters, so beat 7.5 gives 6. With floor, a negative beat
		// also finds the bar before it: -1 gives -3.
		downbeat = std::floor (beat / bar) * bar;
	}
	// Beat 2.25 at 120 BPM and 48000 Hz is 0.75 beats short, or 18000 samples; exactly on a beat
	// gives 0.
	const double toNextBeat = std::ceil (beat) - beat;
	offsetToNextBeat = rate > 0 ? static_cast<platform::NSInteger> (std::lround (toNextBeat * 60.0 / tempo * rate)) : 0;
}

platform::BOOL HostTimeline::transportState (platform::AUHostTransportStateFlags* flags, double* positionOut,
                                            double* cycleStartOut, double* cycleEndOut) const
{
	if (!inBlock)
		return false;
	if (flags)
	{
		*flags = transport;
		if (transportChangePending)
		{
			*flags |= platform::AUHostTransportStateChanged;
			// Cleared only once the flags are handed over; a query without them leaves the change
			// pending.
			transportChangePending = false;
		}
	}
	if (positionOut)
		*positionOut = position;
	if (cycleStartOut)
		*cycleStartOut = cycleStart;
	if (cycleEndOut)
		*cycleEndOut = cycleEnd;
	return true;
}

platform::BOOL HostTimeline::musicalContext (double* tempoOut, double* numeratorOut, platform::NSInteger* denominatorOut,
                                            double* beatPosition, platform::NSInteger* sampleOffsetToNextBeat,
                                            double* currentMeasureDownbeatPosition) const
{
	if (!inBlock)
		return false;
	if (tempoOut)
		*tempoOut = tempo;
	if (numeratorOut)
		*numeratorOut = numerator;
	if (denominatorOut)
		*denominatorOut = denominator;
	if (beatPosition)
		*beatPosition = beat;
	if (sampleOffsetToNextBeat)
		*sampleOffsetToNextBeat = offsetToNextBeat;
	if (currentMeasureDownbeatPosition)
		*currentMeasureDownbeatPosition = downbeat;
	return true;
}

} // namespace tavok
