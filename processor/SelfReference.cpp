#include "processor/SelfReference.h"

#include "processor/OstrelVST3BridgeProcessor.h"

namespace tavok {

SelfReference::~SelfReference ()
{
	processor->release ();
}

} // namespace tavok
