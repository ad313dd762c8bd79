// What the rack asks of the host while it renders: transport, musical
// context, and where its MIDI output goes.
#include "processor/RenderBridge.h"

#include "audiounit/MidiTranslation.h"

#include <cmath>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

void RenderBridge::noteTransport (const ProcessContext* context, int32 numSamples)
{
	// Started, stopped, moved or looped since the last block: the unit hears
	// it once, at its first question (a jump it never heard of plays wrong).
	if (!context)
		return;
	const bool playing = (context->state & ProcessContext::kPlaying) != 0;
	const TSamples expected = lastProjectTime + (lastPlaying ? lastBlockLength : 0);
	if (!heardTransport || playing != lastPlaying || context->projectTimeSamples != expected)
		transportChangePending = true;
	heardTransport = true;
	lastPlaying = playing;
	lastProjectTime = context->projectTimeSamples;
	lastBlockLength = numSamples > 0 ? numSamples : 0;
}

platform::BOOL RenderBridge::transportState (platform::AUHostTransportStateFlags* flags, double* position,
                                                double* cycleStart, double* cycleEnd) const
{
	const ProcessContext* context = currentProcessContext;
	if (!context)
		return false;
	if (flags)
	{
		platform::AUHostTransportStateFlags state = 0;
		if (context->state & ProcessContext::kPlaying)
			state |= platform::AUHostTransportStateMoving;
		if (context->state & ProcessContext::kRecording)
			state |= platform::AUHostTransportStateRecording;
		if (context->state & ProcessContext::kCycleActive)
			state |= platform::AUHostTransportStateCycling;
		if (transportChangePending)
		{
			state |= platform::AUHostTransportStateChanged;
			transportChangePending = false;
		}
		*flags = state;
	}
	// The cycle's ends mean something only where the host gives them.
	const bool cycleValid = (context->state & ProcessContext::kCycleValid) != 0;
	if (cycleStart)
		*cycleStart = cycleValid ? context->cycleStartMusic : 0.0;
	if (cycleEnd)
		*cycleEnd = cycleValid ? context->cycleEndMusic : 0.0;
	// The continuous time line keeps running through loops.
	if (position)
	{
		if (!(context->state & ProcessContext::kContTimeValid))
			return false;
		*position = static_cast<double> (context->continousTimeSamples);
	}
	return true;
}

platform::BOOL RenderBridge::musicalContext (double* tempo, double* numerator, platform::NSInteger* denominator,
                                                double* beatPosition, platform::NSInteger* sampleOffsetToNextBeat,
                                                double* currentMeasureDownbeatPosition) const
{
	const ProcessContext* context = currentProcessContext;
	if (!context)
		return false;
	// Each value is written only where the host's bits say it has it; an
	// answer that lacks one the unit asked for is no answer.
	const uint32 state = context->state;
	const bool tempoValid = (state & ProcessContext::kTempoValid) && context->tempo > 0;
	const bool beatValid = (state & ProcessContext::kProjectTimeMusicValid) != 0;
	bool whole = true;
	auto give = [&whole] (bool valid, auto* out, auto value) {
		if (!out)
			return;
		if (valid)
			*out = value;
		else
			whole = false;
	};
	give (tempoValid, tempo, context->tempo);
	give ((state & ProcessContext::kTimeSigValid) != 0, numerator, static_cast<double> (context->timeSigNumerator));
	give ((state & ProcessContext::kTimeSigValid) != 0, denominator, static_cast<platform::NSInteger> (context->timeSigDenominator));
	give (beatValid, beatPosition, context->projectTimeMusic);
	give ((state & ProcessContext::kBarPositionValid) != 0, currentMeasureDownbeatPosition, context->barPositionMusic);
	if (sampleOffsetToNextBeat)
	{
		const bool offsetValid = tempoValid && beatValid && context->sampleRate > 0;
		const double toNextBeat = offsetValid ? std::ceil (context->projectTimeMusic) - context->projectTimeMusic : 0.0;
		give (offsetValid, sampleOffsetToNextBeat,
		      static_cast<platform::NSInteger> (std::lround (toNextBeat * 60.0 / context->tempo * context->sampleRate)));
	}
	return whole;
}

platform::OSStatus RenderBridge::midiOutput (platform::AUEventSampleTime eventSampleTime, platform::NSInteger length,
                                                const platform::UInt8* bytes) const
{
	IEventList* events = currentOutputEvents;
	if (!events)
		return platform::noErr;
	Event event;
	// Hosts take only offsets within the block.
	const int32 offset = blockOffset (eventSampleTime, samplePosition, currentBlockLength);
	if (outputEvent (bytes, length, offset, event))
		events->addEvent (event);
	return platform::noErr;
}

} // namespace tavok
