// What the rack asks of the host while it renders: transport, musical
// context, and where its MIDI output goes.
#include "processor/RenderBridge.h"

#include "audiounit/MidiTranslation.h"

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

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
		*flags = state;
	}
	// The continuous time line keeps running through loops.
	if (position)
		*position = static_cast<double> (context->continousTimeSamples);
	if (cycleStart)
		*cycleStart = context->cycleStartMusic;
	if (cycleEnd)
		*cycleEnd = context->cycleEndMusic;
	return true;
}

platform::BOOL RenderBridge::musicalContext (double* tempo, double* numerator, platform::NSInteger* denominator,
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
		*denominator = static_cast<platform::NSInteger> (context->timeSigDenominator);
	if (beatPosition)
		*beatPosition = context->projectTimeMusic;
	return true;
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
