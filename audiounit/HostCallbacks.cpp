// What the rack asks of the host while it renders: transport, musical
// context, and where its MIDI output goes.
#include "processor/OstrelVST3BridgeProcessor.h"

#include "audiounit/MidiTranslation.h"

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Answers from currentProcessContext, and returns false with the outputs untouched while that is
// null. A null output pointer skips that value.
BOOL OstrelVST3BridgeProcessor::transportState (AUHostTransportStateFlags* flags, double* position,
                                                double* cycleStart, double* cycleEnd) const
{
	const ProcessContext* context = currentProcessContext;
	if (!context)
		return false;
	if (flags)
	{
		// Collected from zero in a local, so no old bit of the caller's survives: playing with the
		// loop on gives the moving and cycling flags together.
		AUHostTransportStateFlags state = 0;
		if (context->state & ProcessContext::kPlaying)
			state |= AUHostTransportStateMoving;
		if (context->state & ProcessContext::kRecording)
			state |= AUHostTransportStateRecording;
		if (context->state & ProcessContext::kCycleActive)
			state |= AUHostTransportStateCycling;
		*flags = state;
	}
	// The continuous time line keeps running through loops.
	if (position)
		*position = static_cast<double> (context->continousTimeSamples);
	// The cycle bounds are musical positions in quarter notes, unlike the position above, which
	// counts samples.
	if (cycleStart)
		*cycleStart = context->cycleStartMusic;
	if (cycleEnd)
		*cycleEnd = context->cycleEndMusic;
	return true;
}

BOOL OstrelVST3BridgeProcessor::musicalContext (double* tempo, double* numerator, NSInteger* denominator,
                                                double* beatPosition) const
{
	const ProcessContext* context = currentProcessContext;
	if (!context)
		return false;
	if (tempo)
		*tempo = context->tempo;
	if (numerator)
		*numerator = static_cast<double> (context->timeSigNumerator);
	if (denominator)
		*denominator = static_cast<NSInteger> (context->timeSigDenominator);
	// The project position in quarter notes jumps back when the host loops, unlike the continuous
	// sample count that transportState reports.
	if (beatPosition)
		*beatPosition = context->projectTimeMusic;
	return true;
}

// Reports noErr in every case: without an event list, or when outputEvent gets no event from the
// bytes, the message is dropped and the caller is not told.
OSStatus OstrelVST3BridgeProcessor::midiOutput (AUEventSampleTime eventSampleTime, NSInteger length,
                                                const UInt8* bytes) const
{
	IEventList* events = currentOutputEvents;
	if (!events)
		return noErr;
	Event event;
	// Hosts take only offsets within the block.
	const int32 offset = blockOffset (eventSampleTime, samplePosition, currentBlockLength);
	if (outputEvent (bytes, length, offset, event))
		events->addEvent (event);
	return noErr;
}

} // namespace tavok
