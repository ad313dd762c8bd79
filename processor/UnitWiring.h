// Asking for the rack's audio unit, taking it in, and wiring it for
// rendering whenever it is here and processing is active, in whichever order
// they come; and taking back what the instance installed on it, which may
// outlive the processor and even the module.
#pragma once

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"
#include "OstrelPlatform/Foundation/NSKeyValueObserving.h"
#include "OstrelPlatform/Foundation/NSObject.h"

#include <cstdint>

namespace tavok {

class OstrelVST3BridgeProcessor;

class UnitWiring
{
public:
	explicit UnitWiring (OstrelVST3BridgeProcessor& processor) : processor (processor) {}

	/** Asks for a unit where none is here or on its way (UnitPresence::request). */
	void request ();
	/** With bridgeMutex held, the unit here: wired for the host's set-up,
	    its render blocks published for the audio thread. */
	void wire ();

	/** What the instance installed on its unit and takes back outside
	    bridgeMutex (a notice may be running). */
	struct Withdrawn
	{
		platform::StrongRef<platform::NSObject> invalidationObserver;
		platform::StrongRef<platform::NSKeyValueObservation> latencyObservation;
		void remove ();
	};
	/** With bridgeMutex held (or the processor going): nothing of ours stays on the unit. */
	Withdrawn withdraw ();

private:
	/** The completion of request `request` (see UnitPresence). */
	void arrived (uint64_t request, platform::AUAudioUnit* unit);

	OstrelVST3BridgeProcessor& processor;
};

} // namespace tavok
