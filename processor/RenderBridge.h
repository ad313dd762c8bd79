// The render bridge: one host block through the rack's render block. It owns
// what lives for one process call (the block's output events, process
// context and length) and the unit's time line, and answers the rack's
// render-time questions from them. Audio thread only, except where a method
// says otherwise; it allocates nothing, takes no lock and logs nothing.
#pragma once

#include "audiounit/RenderBlocks.h"
#include "audiounit/MPEZone.h"
#include "processor/AudioThreads.h"
#include "processor/Bypass.h"
#include "processor/EditsWhileAway.h"
#include "processor/HostBuses.h"
#include "processor/HostTimeline.h"
#include "processor/HostChangesInFlight.h"
#include "processor/PlaceholderEchoes.h"

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"
#include "OstrelPlatform/mach/mach_time.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <atomic>

namespace tavok {

class RenderBridge
{
public:
	/** `busCount` is the stereo buses the plug-in declares per direction.
	    `echoes`, `inFlight`, `away` and `sinceState` are the processor's: the
	    bridge drops the host's echoes of placeholder values, says which host
	    changes reached the rack, keeps those that came while no unit was
	    wired, and notes those that reached it. */
	RenderBridge (bool isFX, Steinberg::int32 busCount, PlaceholderEchoes& echoes, HostChangesInFlight& inFlight,
	              EditsWhileAway& away, EditsWhileAway& sinceState)
	: isFX (isFX), busCount (busCount), placeholderEchoes (echoes), hostChangesInFlight (inFlight), editsWhileAway (away),
	  editsSinceState (sinceState), hostClock (readHostClock ())
	{
	}
	RenderBridge (const RenderBridge&) = delete;
	RenderBridge& operator= (const RenderBridge&) = delete;

	/** The host's process call. */
	Steinberg::tresult process (Steinberg::Vst::ProcessData& data);

	//---What the rack asks while it renders (the host blocks handed to the unit)---
	/** The transport and musical context of the block (see HostTimeline). */
	const HostTimeline& timeline () const { return hostTimeline; }
	platform::OSStatus midiOutput (platform::AUEventSampleTime eventSampleTime, platform::NSInteger length,
	                               const platform::UInt8* bytes) const;

	//---Control side (host and main threads)---
	/** The render wiring's blocks; see PublishedRenderBlocks. */
	PublishedRenderBlocks& blocks () { return renderBlocks; }
	/** Soft bypass, which the host switches in its blocks or on the controller. */
	Bypass& bypass () { return bypassState; }
	/** The threads the host processes on, and those it makes control calls on. */
	AudioThreads& threads () { return audioThreads; }
	/** The generation of the unit whose render answered that its extension
	    went away, once (0 for none); the control side takes it in at its next call. */
	uint64_t takeEndedUnit () { return endedUnit.exchange (0); }
	/** MIDI dropped since the last call, and no longer counted: messages of
	    the rack's that VST 3 has no event for (system real-time and common,
	    running status), and SysEx either way that did not fit a block's room. */
	struct DroppedMIDI
	{
		Steinberg::uint32 withoutEvent = 0;
		Steinberg::uint32 sysExTooLong = 0;
	};
	DroppedMIDI takeDroppedMIDI () { return {droppedWithoutEvent.exchange (0), droppedSysEx.exchange (0)}; }
	/** The host's process calls so far: begun, and ended (an acquire load: what the call did is seen). */
	Steinberg::uint32 processCallsBegun () const { return processCalls.load (); }
	Steinberg::uint32 processCallsFinished () const { return processCallsEnded.load (std::memory_order_acquire); }

private:
	/** The unit's sample time of the current block's first sample: parameter
	    and MIDI events alike are this plus their host sample offset, on the
	    render time stamp's line. A whole number: the line starts at 0 and
	    moves by whole blocks. */
	platform::AUEventSampleTime blockStart () const { return static_cast<platform::AUEventSampleTime> (samplePosition); }
	void scheduleParameterChanges (const RenderBlocks& blocks, Steinberg::Vst::IParameterChanges& changes,
	                               Steinberg::uint32 processCall);
	/** No unit wired: the rack-parameter changes are kept for the unit to come. */
	void keepParameterChanges (Steinberg::Vst::IParameterChanges& changes, Steinberg::uint32 processCall);
	/** The block's events (null for none) as MIDI; an MPE unit's configuration first, once per wiring. */
	void scheduleNoteEvents (const RenderBlocks& blocks, Steinberg::Vst::IEventList* events);
	platform::AUAudioUnitStatus pullInput (const RenderBlocks& blocks, platform::AUAudioFrameCount frameCount, platform::NSInteger inputBusNumber,
	                                       platform::AudioBufferList* inputData);

	/** The host clock's units, read once (a system call): ticks are numer / denom nanoseconds. */
	static platform::mach_timebase_info_data_t readHostClock ();

	const bool isFX;
	const Steinberg::int32 busCount;
	PlaceholderEchoes& placeholderEchoes;
	HostChangesInFlight& hostChangesInFlight;
	EditsWhileAway& editsWhileAway;
	EditsWhileAway& editsSinceState;
	const platform::mach_timebase_info_data_t hostClock;
	double samplePosition = 0.0;
	// renderBlock, scheduleParameterBlock and scheduleMIDIEventBlock, published as one set.
	PublishedRenderBlocks renderBlocks;
	// The block being processed; null and 0 outside a process call.
	Steinberg::Vst::IEventList* currentOutputEvents = nullptr;
	Steinberg::int32 currentBlockLength = 0;
	// Where the plug-in's buses lie in the block's records.
	HostBuses outputBuses;
	HostBuses inputBuses;
	HostTimeline hostTimeline;
	Bypass bypassState;
	// The notes sounding on the unit's member channels, where it declares MPE.
	MPEZone mpeZone;
	AudioThreads audioThreads;
	std::atomic<uint64_t> endedUnit {0};
	// The block's render wiring, while a process call renders with it.
	const RenderBlocks* currentBlocks = nullptr;
	mutable std::atomic<Steinberg::uint32> droppedWithoutEvent {0};
	mutable std::atomic<Steinberg::uint32> droppedSysEx {0};
	std::atomic<Steinberg::uint32> processCalls {0};
	std::atomic<Steinberg::uint32> processCallsEnded {0};
};

} // namespace tavok
