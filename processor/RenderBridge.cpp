// The render bridge: one host block through the rack's render block.
#include "processor/RenderBridge.h"

#include "audiounit/MidiTranslation.h"
#include "parameters/ParameterIds.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <cmath>
#include <cstring>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

/** Outputs are always defined: every channel of the plug-in's buses is cleared, and said to be silent. */
void clearOutputs (const HostBuses& buses, int32 numSamples)
{
	// The samples are zeroed first and the silence flags set in a second pass over the records,
	// since a flag may only be raised over channels that hold zeros.
	for (int32 bus = 0; bus < buses.count (); ++bus)
		buses[bus].clear (numSamples);
	// Bit n speaks for channel n of the record: 2 channels give binary 11, 6 give 0x3F. Shifting a
	// 64-bit value by 64 is undefined, so from 64 channels on all bits are set directly.
	for (int32 bus = 0; bus < buses.count (); ++bus)
		if (AudioBusBuffers* record = buses[bus].record; record && record->numChannels > 0)
			record->silenceFlags = record->numChannels >= 64 ? ~uint64 (0) : (uint64 (1) << record->numChannels) - 1;
}

// The sample time is marked valid in every stamp; the host time only if the host flags its system
// time as valid and it is not negative, since a negative one would turn into a huge unsigned
// number.
platform::AudioTimeStamp renderTimeStamp (double samplePosition, const ProcessContext* context,
                                          const platform::mach_timebase_info_data_t& hostClock)
{
	platform::AudioTimeStamp timeStamp;
	std::memset (&timeStamp, 0, sizeof timeStamp);
	timeStamp.mSampleTime = samplePosition;
	timeStamp.mFlags = platform::kAudioTimeStampSampleTimeValid;
	if (context && (context->state & ProcessContext::kSystemTimeValid) && context->systemTime >= 0)
	{
		// The host's nanoseconds in the unit's clock: ticks of numer / denom
		// nanoseconds (24 times fewer than nanoseconds on Apple silicon; the
		// same on Intel, where the block pays no division for it).
		const auto nanoseconds = static_cast<platform::UInt64> (context->systemTime);
		// With numer 125 and denom 3, 1,000,000 ns become 1,000,000 * 3 / 125 = 24,000 ticks.
		// Multiplying first keeps the precision, and 128 bits keep the product from overflowing.
		timeStamp.mHostTime = hostClock.numer == hostClock.denom
		                          ? nanoseconds
		                          : static_cast<platform::UInt64> (static_cast<unsigned __int128> (nanoseconds) * hostClock.denom / hostClock.numer);
		timeStamp.mFlags |= platform::kAudioTimeStampHostTimeValid;
	}
	return timeStamp;
}

} // namespace

// Sorts each point by its id: bypass goes to bypassState, ids below the first MIDI id go to the
// unit's parameters, and the rest become MIDI controller messages. Points keep their sample
// offsets, so automation inside a block is not flattened.
void RenderBridge::scheduleParameterChanges (const RenderBlocks& blocks, IParameterChanges& changes, uint32 processCall)
{
	// With blocks of 512 samples the third starts at 1024, so a point at offset 100 is scheduled
	// for 1124.
	const platform::AUEventSampleTime start = blockStart ();
	const int32 queueCount = changes.getParameterCount ();
	for (int32 i = 0; i < queueCount; ++i)
	{
		IParamValueQueue* queue = changes.getParameterData (i);
		if (!queue)
			continue;
		const int32 pointCount = queue->getPointCount ();
		const ParamID id = queue->getParameterId ();
		for (int32 j = 0; j < pointCount; ++j)
		{
			int32 offset = 0;
			ParamValue value = 0;
			if (queue->getPoint (j, offset, value) != kResultOk)
				continue;
			if (id == kBypassParameterId)
			{
				// NaN compares false with 0.5 and would read as bypass off, so values that are not
				// finite are passed over.
				if (std::isfinite (value))
					bypassState.want (value >= 0.5);
			}
			else if (id < static_cast<ParamID> (kFirstMIDIParameterId))
			{
				// Without a parameter block the point goes nowhere, so it must not be reported as
				// arrived either.
				if (!blocks.scheduleParameterBlock)
					continue;
				platform::AUValue rackValue = 0;
				if (!rackParameterValue (value, rackValue) || placeholderEchoes.isEcho (id, value, processCall))
					continue;
				(*blocks.scheduleParameterBlock) (start + offset, 0, id, rackValue);
				// Reported only once the change has been scheduled: until then handChangesInFlight
				// may have to give the value to the rack before a save.
				hostChangesInFlight.arrived (id);
				// Where the block leaves the parameter is what the unit has after it.
				if (j == pointCount - 1)
					editsSinceState.parameterSet (id, value);
			}
			else if (blocks.scheduleMIDIEventBlock)
			{
				MIDIMessage message;
				if (controllerMessage (id, value, message))
					(*blocks.scheduleMIDIEventBlock) (start + offset, 0, message.length, message.bytes);
			}
		}
	}
}

// Falls back to 1/1, which passes nanoseconds through unchanged. A zero numer must not get
// through, because renderTimeStamp divides by it.
platform::mach_timebase_info_data_t RenderBridge::readHostClock ()
{
	platform::mach_timebase_info_data_t clock {1, 1};
	if (platform::mach_timebase_info (&clock) != 0 || clock.numer == 0 || clock.denom == 0)
		clock = {1, 1};
	return clock;
}

// Stands in for scheduleParameterChanges while nothing can render. Bypass still follows the host,
// rack parameters wait in editsWhileAway for giveEditsWhileAway, and changes to other ids are
// dropped.
void RenderBridge::keepParameterChanges (IParameterChanges& changes, uint32 processCall)
{
	const int32 queueCount = changes.getParameterCount ();
	for (int32 i = 0; i < queueCount; ++i)
	{
		IParamValueQueue* queue = changes.getParameterData (i);
		// A null queue counts as having no points, so the test below stops before it touches the
		// queue.
		const int32 pointCount = queue ? queue->getPointCount () : 0;
		int32 offset = 0;
		ParamValue value = 0;
		// The block's last value is where the host leaves the parameter.
		if (pointCount <= 0 || queue->getPoint (pointCount - 1, offset, value) != kResultOk || !std::isfinite (value))
			continue;
		const ParamID id = queue->getParameterId ();
		if (id == kBypassParameterId)
			bypassState.want (value >= 0.5);
		else if (isRackParameterId (id) && !placeholderEchoes.isEcho (id, value, processCall))
			editsWhileAway.parameterSet (id, value);
	}
}

namespace {

/** A host event MPE gives a member channel: a note, its pressure or its expression on the master channel. */
bool forMemberChannel (const Event& event)
{
	switch (event.type)
	{
		case Event::kNoteOnEvent: return event.noteOn.channel == 0;
		case Event::kNoteOffEvent: return event.noteOff.channel == 0;
		case Event::kPolyPressureEvent: return event.polyPressure.channel == 0;
		// This event names its note by id and has no channel field to test, so all of them go to
		// the MPE zone.
		case Event::kNoteExpressionValueEvent: return true;
		default: return false;
	}
}

} // namespace

// The caller has checked that scheduleMIDIEventBlock is there. With no events the call still
// matters for an MPE unit that has yet to get its configuration.
void RenderBridge::scheduleNoteEvents (const RenderBlocks& blocks, IEventList* events)
{
	const platform::AUEventSampleTime start = blockStart ();
	if (blocks.mpe && !blocks.mpeConfigured)
	{
		// The unit's zone, before any note of the wiring.
		std::array<MIDIMessage, MPEZone::kConfigurationLength> configuration;
		MPEZone::configuration (configuration);
		for (const MIDIMessage& message : configuration)
			(*blocks.scheduleMIDIEventBlock) (start, 0, message.length, message.bytes);
		// The zone starts empty with the new wiring: notes tracked before it mean nothing to this
		// unit.
		mpeZone.reset ();
		blocks.mpeConfigured = true;
	}
	const int32 count = events ? events->getEventCount () : 0;
	for (int32 i = 0; i < count; ++i)
	{
		Event event;
		if (events->getEvent (i, event) != kResultOk)
			continue;
		if (blocks.mpe && forMemberChannel (event))
		{
			MIDIMessage messages[MPEZone::kMaxMessages];
			// One event can become several messages, all at the event's own offset. Even when
			// there are none, the event must not fall through to the plain translation below.
			const int n = mpeZone.translate (event, messages);
			for (int m = 0; m < n; ++m)
				(*blocks.scheduleMIDIEventBlock) (start + event.sampleOffset, 0, messages[m].length, messages[m].bytes);
			continue;
		}
		MIDIMessage message;
		if (noteMessage (event, message))
			(*blocks.scheduleMIDIEventBlock) (start + event.sampleOffset, 0, message.length, message.bytes);
		else if (event.type == Event::kDataEvent)
		{
			// SysEx is assembled in room the wiring already holds, as nothing may be allocated
			// here. Non-empty SysEx that yields no message is counted for takeDroppedMIDI.
			const uint8_t* bytes = nullptr;
			size_t length = 0;
			if (sysExMessage (event.data, blocks.sysExIn.data (), blocks.sysExIn.size (), bytes, length))
				(*blocks.scheduleMIDIEventBlock) (start + event.sampleOffset, 0, static_cast<platform::NSInteger> (length), bytes);
			else if (event.data.type == DataEvent::kMidiSysEx && event.data.size > 0)
				droppedSysEx.fetch_add (1, std::memory_order_relaxed);
		}
	}
}

// Called back by the unit from inside its render block. An effect gets pointers to the channels
// instead of a copy; an instrument gets zeros.
platform::AUAudioUnitStatus RenderBridge::pullInput (const RenderBlocks& blocks, platform::AUAudioFrameCount frameCount,
                                                        platform::NSInteger inputBusNumber,
                                                        platform::AudioBufferList* inputData)
{
	if (!inputData)
		return platform::kAudioUnitErr_NoConnection;
	const platform::UInt32 bufferCount = inputData->mNumberBuffers < 2 ? inputData->mNumberBuffers : 2;
	platform::AudioBuffer* buffers = inputData->mBuffers;
	if (isFX)
	{
		Sample32* left = nullptr;
		Sample32* right = nullptr;
		// The range is checked before the bus number is narrowed and used as an index.
		const bool hostHasBus = inputBusNumber >= 0 && inputBusNumber < inputBuses.count () &&
		                        inputBuses[static_cast<int32> (inputBusNumber)].stereo (left, right);
		if (!hostHasBus)
		{
			// A bus the block or the plug-in does not have, or one without two channels: silence.
			left = blocks.silentChannel (0, frameCount);
			// No silent channel for this many frames means the request is too large, and the unit
			// gets an error instead of a null buffer.
			right = blocks.silentChannel (1, frameCount);
			if (!left || !right)
				return platform::kAudioUnitErr_TooManyFramesToProcess;
		}
		Sample32* channels[2] = {left, right};
		for (platform::UInt32 b = 0; b < bufferCount; ++b)
			buffers[b].mData = channels[b];
		return platform::noErr;
	}
	// An instrument has no input: the unit gets zeros, in its own memory if it gave some.
	for (platform::UInt32 b = 0; b < bufferCount; ++b)
	{
		if (buffers[b].mData)
			std::memset (buffers[b].mData, 0, buffers[b].mDataByteSize);
		else if (float* silent = blocks.silentChannel (static_cast<int> (b), frameCount))
			buffers[b].mData = silent;
		else
			return platform::kAudioUnitErr_TooManyFramesToProcess;
	}
	return platform::noErr;
}

// Parameters and events are scheduled first, then each output bus is rendered, then bypass is
// mixed in. Both ways out report success and store the call's number as ended.
tresult RenderBridge::process (ProcessData& data)
{
	audioThreads.noteProcessing ();
	// Process calls never overlap (the API's rule), and only they count:
	// plain loads and stores, without a locked instruction.
	const uint32 processCall = processCalls.load (std::memory_order_relaxed) + 1;
	// Both exits store this same number in processCallsEnded, so a control thread can tell when a
	// call that had begun is over.
	processCalls.store (processCall, std::memory_order_relaxed);
	// Only the plug-in's own buses are touched, wherever the host put them.
	outputBuses.find (data.outputs, data.numOutputs, busCount);
	inputBuses.find (isFX ? data.inputs : nullptr, data.numInputs, busCount);
	PublishedRenderBlocks::Reader reader (renderBlocks);
	const RenderBlocks* blocks = reader.get ();
	if (!blocks || !blocks->renderBlock)
	{
		// With no unit wired, the host's last values are kept, the outputs are silent and
		// samplePosition stays where it is.
		if (data.inputParameterChanges)
			keepParameterChanges (*data.inputParameterChanges, processCall);
		clearOutputs (outputBuses, data.numSamples);
		processCallsEnded.store (processCall, std::memory_order_release);
		return kResultOk;
	}

	// These members answer the unit's callbacks during this call, so they are set before anything
	// is scheduled or rendered.
	currentOutputEvents = data.outputEvents;
	currentBlocks = blocks;
	blocks->sysExOutUsed = 0;
	// A block of 0 samples, or a negative count taken as 0, still brings its parameter changes and
	// events to the unit.
	currentBlockLength = data.numSamples > 0 ? data.numSamples : 0;
	hostTimeline.beginBlock (data.processContext, currentBlockLength);

	// The MIDI controllers reach a unit that has no parameters of its own too.
	if (data.inputParameterChanges && (blocks->scheduleParameterBlock || blocks->scheduleMIDIEventBlock))
		scheduleParameterChanges (*blocks, *data.inputParameterChanges, processCall);
	if (blocks->scheduleMIDIEventBlock && (data.inputEvents || (blocks->mpe && !blocks->mpeConfigured)))
		scheduleNoteEvents (*blocks, data.inputEvents);

	// Comes after the parameter changes, so a bypass switch in this block has already been noted.
	bypassState.beginBlock ();
	// The input is taken before rendering: a host may use the same memory for input and output,
	// and the unit would overwrite it.
	if (isFX)
		bypassState.takeInput (inputBuses, outputBuses, blocks->bypassDelay.get (), currentBlockLength);
	const platform::AudioTimeStamp timeStamp = renderTimeStamp (samplePosition, data.processContext, hostClock);
	const auto frameCount = static_cast<platform::AUAudioFrameCount> (currentBlockLength);
	const auto byteSize = static_cast<platform::UInt32> (frameCount * sizeof (Sample32));
	auto pull = [this, blocks] (platform::AudioUnitRenderActionFlags*, const platform::AudioTimeStamp*, platform::AUAudioFrameCount frames,
	                            platform::NSInteger inputBusNumber, platform::AudioBufferList* inputData) -> platform::AUAudioUnitStatus {
		return pullInput (*blocks, frames, inputBusNumber, inputData);
	};
	const platform::AURenderPullInputBlock pullInputBlock (pull);

	platform::AudioUnitRenderActionFlags actionFlags = 0;
	// Every bus is rendered with the same time stamp, which marks the calls as one render cycle.
	for (int32 bus = 0; bus < outputBuses.count (); ++bus)
	{
		Sample32* left = nullptr;
		Sample32* right = nullptr;
		if (!outputBuses[bus].stereo (left, right))
		{
			outputBuses[bus].clear (currentBlockLength);
			continue;
		}
		// One mono buffer per channel, pointing at the host's memory: 512 frames make 2048 bytes
		// each.
		platform::StereoAudioBufferList list;
		list.mNumberBuffers = 2;
		list.mBuffers[0] = {1, byteSize, left};
		list.mBuffers[1] = {1, byteSize, right};
		const platform::AUAudioUnitStatus status =
		    (*blocks->renderBlock) (&actionFlags, &timeStamp, frameCount, bus, list.list (), &pullInputBlock);
		// A failed render leaves whatever the buffers held; the host must hear silence.
		if (status != platform::noErr)
		{
			// Only this bus is silenced; the loop goes on with the others. The stored generation
			// tells the control side which unit ended, even if another has been wired since.
			outputBuses[bus].clear (currentBlockLength);
			if (status == platform::kAudioComponentErr_InstanceInvalidated)
				endedUnit.store (blocks->generation, std::memory_order_relaxed);
		}
	}

	bypassState.mixOutputs (outputBuses, inputBuses, blocks->bypassDelay.get (), currentBlockLength, blocks->sampleRate);
	// Moved only now, because the event times and the time stamp of this block all count from its
	// start.
	samplePosition += static_cast<double> (currentBlockLength);
	// The host's event list is valid only during the call, so the pointer is dropped before the
	// call is reported as ended.
	currentOutputEvents = nullptr;
	hostTimeline.endBlock ();
	currentBlocks = nullptr;
	currentBlockLength = 0;
	// The release store comes last: whoever reads this number with acquire also sees what the call
	// wrote.
	processCallsEnded.store (processCall, std::memory_order_release);
	return kResultOk;
}

} // namespace tavok
