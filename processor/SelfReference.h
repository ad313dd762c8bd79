// The one reference a processor takes on itself when it asks for its unit,
// held by the work that follows the unit's arrival (the view-controller
// request and its delivery) and released with the last of it: whether that
// work ran or a queue that stops dropped it.
#pragma once

#include <memory>

namespace tavok {

class OstrelVST3BridgeProcessor;

class SelfReference
{
public:
	/** The processor asks for its unit: it takes its reference on itself. */
	static void take (OstrelVST3BridgeProcessor* processor);
	/** The reference ends with no SelfReference holding it (no unit came, or none could be made). */
	static void drop (OstrelVST3BridgeProcessor* processor);
	/** Self-references of this module not ended yet: each waits for a
	    completion of the system's (a unit, its view controller) that will
	    run this module's code when it comes. */
	static int outstanding ();

	/** Takes over the reference the processor already holds on itself. */
	explicit SelfReference (OstrelVST3BridgeProcessor* processor) : processor (processor) {}
	~SelfReference ();
	SelfReference (const SelfReference&) = delete;
	SelfReference& operator= (const SelfReference&) = delete;

private:
	OstrelVST3BridgeProcessor* processor;
};

} // namespace tavok
