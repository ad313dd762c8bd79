/*
 * Counts, across the module, the references processors hold on themselves, raised before addRef
 * and lowered after release.
 */
#include "processor/SelfReference.h"

#include "processor/OstrelVST3BridgeProcessor.h"

#include <atomic>

namespace tavok {

namespace {

std::atomic<int> selfReferences {0};

} // namespace

void SelfReference::take (OstrelVST3BridgeProcessor* processor)
{
	selfReferences.fetch_add (1);
	processor->addRef ();
}

void SelfReference::drop (OstrelVST3BridgeProcessor* processor)
{
	// May end the processor; the count stays up until that is done.
	processor->release ();
	selfReferences.fetch_sub (1);
}

int SelfReference::outstanding ()
{
	return selfReferences.load ();
}

SelfReference::~SelfReference ()
{
	drop (processor);
}

} // namespace tavok
