/*
 * Creates the processors for the factory's classes; the functions differ only in two constructor
 * flags, the first set for the FX pair and the second for the 16 pair.
 */
#include "processor/OstrelVST3BridgeProcessor.h"

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Each hands its one reference to the caller.

FUnknown* OstrelVST3BridgeProcessor::createInstance (void*)
{
	// The processor has several FUnknown bases; going through IAudioProcessor makes the conversion
	// unambiguous.
	return static_cast<IAudioProcessor*> (new OstrelVST3BridgeProcessor (false, false));
}

FUnknown* OstrelVST3BridgeProcessor::createInstanceFX (void*)
{
	return static_cast<IAudioProcessor*> (new OstrelVST3BridgeProcessor (true, false));
}

FUnknown* OstrelVST3BridgeProcessor::createInstance16 (void*)
{
	return static_cast<IAudioProcessor*> (new OstrelVST3BridgeProcessor (false, true));
}

FUnknown* OstrelVST3BridgeProcessor::createInstanceFX16 (void*)
{
	return static_cast<IAudioProcessor*> (new OstrelVST3BridgeProcessor (true, true));
}

} // namespace tavok
