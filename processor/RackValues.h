// The rack's parameter values as the controller shows them: taken in when
// a unit comes, a state or a preset reaches it, and as the rack's own view
// edits them (which become host automation: begin, perform and end edit);
// and the values the host set while no unit was here (or wired), handed to
// the unit that comes. The host hears of them through the outbox, where it
// may be called back.
#pragma once

#include "processor/EditsWhileAway.h"

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"
#include "OstrelPlatform/AudioToolbox/AUParameters.h"

#include "pluginterfaces/vst/vsttypes.h"

#include <cstdint>
#include <vector>

namespace tavok {

class OstrelVST3BridgeProcessor;
struct ProcessorLink;

class RackValues
{
public:
	explicit RackValues (OstrelVST3BridgeProcessor& processor) : processor (processor) {}

	/** With bridgeMutex held: the unit's tree tells us of the rack's view's
	    edits and of values it learns late (on the main queue). */
	void observe (platform::AUAudioUnit* unit);
	/** With bridgeMutex held (or the processor going): the observer leaves the unit. */
	void withdraw (platform::AUAudioUnit* unit);

	/** Main queue: one change the rack's own view made. */
	void edited (Steinberg::Vst::ParamID id, double normalized);
	/** Main queue: a value the rack's tree learnt after the call that set it. */
	void learnt (Steinberg::Vst::ParamID id, double normalized);
	/** The rack's values changed (a unit arrived, a state or preset reached
	    it): the rack parameters take them now, and the host is told. */
	void changed (platform::AUAudioUnit* unit);
	/** With the controller's mutex held: the rack parameters take the tree's
	    values, except those whose bit is set in `keep`; whether any changed. */
	bool take (platform::AUParameterTree* tree, Steinberg::uint32 keep);
	/** The program and rack parameters as the controller shows them. */
	std::vector<AwayEdit> shown ();

	/** With bridgeMutex held: the unit takes what was done while it was away,
	    in order; whether there was anything (the controller has yet to hear). */
	bool giveEditsWhileAway (platform::AUAudioUnit* unit);
	/** Before a save: the rack takes the values the host set whose changes
	    are still on their way (HostChangesInFlight). */
	void handChangesInFlight (platform::AUAudioUnit* unit);

private:
	/** One change of the rack's, on the main queue, for a processor that may
	    be gone by then, reported after `restores` restores (one reported
	    before the latest is older than the restored state, and dropped). */
	static void runStep (ProcessorLink& link, Steinberg::Vst::ParamID id, float value, bool edit, uint32_t restores);

	OstrelVST3BridgeProcessor& processor;
	// The unit may outlive the processor, and even the module: the observer
	// is taken back when the processor goes.
	platform::AUParameterObserverToken automationToken = nullptr;
};

} // namespace tavok
