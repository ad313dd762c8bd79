/*
 * Tests the pointer and adds the reference under one lock; callers release it.
 */
#include "processor/ProcessorLink.h"

#include "processor/OstrelVST3BridgeProcessor.h"

namespace tavok {

OstrelVST3BridgeProcessor* ProcessorLink::acquire ()
{
	std::lock_guard<std::mutex> lock (mutex);
	if (processor)
		processor->addRef ();
	return processor;
}

} // namespace tavok
