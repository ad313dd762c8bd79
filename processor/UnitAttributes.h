// What the unit is told of where it runs, and the host of the unit: the
// track's name (IInfoListener) as the unit's contextName, whether the unit
// is to bypass itself (as the audio thread found), and whether the unit takes
// MPE, which decides the note expressions the host is offered (it is told
// when a unit that comes changes the answer). Every unit that comes is told
// the same.
#pragma once

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"
#include "OstrelPlatform/dispatch/dispatch.h"

#include <atomic>
#include <string>

namespace tavok {

class OstrelVST3BridgeProcessor;

class UnitAttributes
{
public:
	explicit UnitAttributes (OstrelVST3BridgeProcessor& processor) : processor (processor) {}
	~UnitAttributes ();

	/** initialize: the audio thread's bypass reaches the unit on the main queue from now on. */
	void listen ();
	/** With bridgeMutex held, a unit just here: it takes what units are told
	    (each a step of its own: one that fails leaves the others). */
	void tellBypass (platform::AUAudioUnit* unit);
	void noteMPE (platform::AUAudioUnit* unit);
	/** Under bridgeMutex: whether the host named the track (else the unit keeps its own name). */
	bool named () const { return !contextName.empty (); }
	void tellContextName ();

	/** The host named the track (any thread). */
	void trackNamed (std::string name);
	/** The host asks for the note expressions: whether the unit here takes MPE. */
	bool noteExpressionsOffered ();

private:
	/** Main queue: the unit is told whether to bypass itself. */
	void tellUnitOfBypass ();
	/** Main queue: the unit here takes the context name. */
	void giveUnitContextName ();

	OstrelVST3BridgeProcessor& processor;
	// The host's name for where the plug-in runs, under bridgeMutex.
	std::string contextName;
	std::atomic<bool> unitDeclaresMPE {false};
	std::atomic<bool> hostAskedNoteExpressions {false};
	// Merged by the audio thread when the unit is to hear of the bypass.
	platform::StrongRef<platform::dispatch_source_s> bypassSource;
};

} // namespace tavok
