// A unit whose extension went away (on a Mac its process crashed or was
// killed; the system says so with a notification, on a thread of its own,
// and the unit's render block answers kAudioComponentErr_InstanceInvalidated),
// and the ones asked for in its place (UnitPresence's ladder). The unit is
// gone for every host call from the moment the system says so. Nothing the
// instance knew of the rack is lost: the state the unit last gave or took
// stays kept, with what was done since, in the order done, for saves and for
// the next unit.
#pragma once

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"
#include "OstrelPlatform/Foundation/NSObject.h"

#include <cstdint>

namespace tavok {

class OstrelVST3BridgeProcessor;

class UnitComeback
{
public:
	explicit UnitComeback (OstrelVST3BridgeProcessor& processor) : processor (processor) {}

	/** With bridgeMutex held: hears the system say that the unit's extension went away. */
	void observe (platform::AUAudioUnit* unit);
	/** The observer, taken back by whoever withdraws from the unit. */
	platform::StrongRef<platform::NSObject> withdraw () { return std::move (invalidationObserver); }

	/** Any thread (the system's notice, a host call after a failed render):
	    the unit of generation `generation` is gone (a later one is not
	    touched). A new unit is asked for at once. */
	void wentAway (uint64_t generation);
	/** A request brought no unit. */
	void noneCame ();
	/** The request numbered `request` did not complete within the bound. */
	void timedOut (uint64_t request);

private:
	/** Asks for a unit in a gone one's place, after one ended (`unitEnded`)
	    or a request brought none; the editor hears where the instance gives up. */
	void askAgain (bool unitEnded);

	OstrelVST3BridgeProcessor& processor;
	platform::StrongRef<platform::NSObject> invalidationObserver;
};

} // namespace tavok
