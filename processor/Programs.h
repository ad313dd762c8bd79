// The unit's factory presets as the host's program list: declared when the
// host first reads the parameters or units, chosen through the
// program-change parameter (on a host thread, or an audio thread, whose
// choice the main queue applies), and settled with the rack once the
// host's changes in flight have reached it.
#pragma once

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"
#include "OstrelPlatform/dispatch/dispatch.h"

#include "pluginterfaces/base/ftypes.h"

#include <atomic>

namespace tavok {

class OstrelVST3BridgeProcessor;

class Programs
{
public:
	explicit Programs (OstrelVST3BridgeProcessor& processor) : processor (processor) {}
	~Programs ();

	/** initialize: choices made on an audio thread reach the main queue from now on. */
	void listen ();
	/** Once per initialization, when the host first reads the parameters or
	    units: the unit's factory presets become the program list. */
	void declare ();
	/** A host thread (not an audio thread) chose the program at `normalized`. */
	Steinberg::tresult choose (double normalized);
	/** An audio thread chose it: no lock, no allocation; the main queue
	    applies the last choice. */
	void chooseOnAudioThread (double normalized);

	//---Under the controller's mutex---
	/** The program parameter shows `current`. */
	void showCurrent (const platform::AUAudioUnitPreset* current);
	/** The number of the preset the unit last said it has (-1 for none). */
	platform::NSInteger shownNumber () const { return shownPresetNumber; }
	/** A program is chosen (or a state restored): the host's values still on
	    their way to the rack are replaced by it. */
	void supersedeHostChangesInFlight ();
	/** The host set rack parameter `index` (from 0) on the controller. */
	void hostSet (int index) { hostSetSinceProgram |= 1u << index; }
	/** A restore: nothing the host set before it is still to come. */
	void forgetHostSets () { hostSetSinceProgram = 0; }

	/** With bridgeMutex held: the chosen preset reaches the unit, or waits
	    for it among the edits made while it is away. */
	void apply (platform::AUAudioUnit* unit, platform::NSInteger number);

private:
	void applyChosenOnAudioThread ();
	/** After a program change while processing: once the host's next process
	    call has ended (the changes it had in flight reached the rack), the
	    controller takes the rack's values of the parameters the host has not
	    set since, and the host is told. */
	void settleAfterNextProcessCall ();
	void settleWithRack ();

	OstrelVST3BridgeProcessor& processor;
	// Under the controller's mutex: the rack parameters the host has set on
	// the controller since the last program change (bit n for parameter n + 1).
	Steinberg::uint32 hostSetSinceProgram = 0;
	platform::NSInteger shownPresetNumber = -1;
	// A program chosen on an audio thread (its normalized value; NaN for
	// none), handed to the main queue through the source.
	std::atomic<double> chosenOnAudioThread {__builtin_nan ("")};
	platform::StrongRef<platform::dispatch_source_s> audioThreadSource;
};

} // namespace tavok
