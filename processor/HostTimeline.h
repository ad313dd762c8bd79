// The host's time line as the rack asks for it: the transport and the
// musical context of the current block, every value filled. VST 3 always
// gives the project position in samples; everything else is optional, and
// hosts that honour the plug-in's requirements fill only what it asks for.
// A unit that gets no answer discards what it asked with it (a missing
// downbeat costs the tempo too), so every block with a process context is
// answered, each value made as follows:
//   tempo, time signature  the host's where valid, else the last block's
//                          that had them, else 120 BPM and 4/4;
//   beat                   the host's where valid, else the last valid beat
//                          moved on by the samples since at the tempo, else
//                          the project position at the tempo;
//   bar's downbeat         the host's where valid, else the beat's bar
//                          (bars of the time signature counted from 0);
//   position               the continuous time line where valid (it runs
//                          on through loops), else the project position;
//   offset to next beat    from the beat, tempo and rate;
//   cycle                  the host's where valid, else 0 to 0.
// Audio thread only; allocates nothing.
#pragma once

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace tavok {

class HostTimeline
{
public:
	/** A block begins with this context (null for none) and length. */
	void beginBlock (const Steinberg::Vst::ProcessContext* context, Steinberg::int32 numSamples);
	/** The block has ended: nothing is answered outside one. */
	void endBlock () { inBlock = false; }

	platform::BOOL transportState (platform::AUHostTransportStateFlags* flags, double* position, double* cycleStart,
	                               double* cycleEnd) const;
	platform::BOOL musicalContext (double* tempo, double* numerator, platform::NSInteger* denominator,
	                               double* beatPosition, platform::NSInteger* sampleOffsetToNextBeat,
	                               double* currentMeasureDownbeatPosition) const;

private:
	/** Whether the transport started, stopped, moved or looped since the last block. */
	void noteTransport (const Steinberg::Vst::ProcessContext& context, Steinberg::int32 numSamples);

	// The current block, filled.
	bool inBlock = false;
	platform::AUHostTransportStateFlags transport = 0;
	double position = 0;
	double cycleStart = 0;
	double cycleEnd = 0;
	double tempo = 120;
	double numerator = 4;
	platform::NSInteger denominator = 4;
	double beat = 0;
	double downbeat = 0;
	platform::NSInteger offsetToNextBeat = 0;

	// What earlier blocks had: the last valid beat and where it was.
	bool hadBeat = false;
	double lastBeat = 0;
	Steinberg::Vst::TSamples lastBeatAt = 0;

	// The transport as the last block had it; a change is reported once,
	// by the first answer that carries the flags.
	bool heardTransport = false;
	bool lastPlaying = false;
	Steinberg::Vst::TSamples lastProjectTime = 0;
	Steinberg::int32 lastBlockLength = 0;
	mutable bool transportChangePending = false;
};

} // namespace tavok
