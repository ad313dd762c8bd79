#include "processor/OstrelVST3BridgeProcessor.h"

#include "pluginterfaces/vst/vstspeaker.h"

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult PLUGIN_API OstrelVST3BridgeProcessor::setBusArrangements (SpeakerArrangement* inputs,
                                                                  int32 numIns,
                                                                  SpeakerArrangement* outputs,
                                                                  int32 numOuts)
{
	// Ardour 7 passes null arrays for zero buses (and ignores the answer):
	// accepted. A null array with a count is a host error.
	if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
		return kInvalidArgument;

	// Every bus is a stereo pair handed to the rack as two channel buffers, so
	// the first bus of each direction must have exactly two channels; anything
	// else could only ever give silence. Hosts keep stereo when refused.
	const int32 busCount = stereoBusCount ();
	bool acceptable = numOuts == busCount && SpeakerArr::getChannelCount (outputs[0]) == 2;
	if (isFX)
		acceptable = acceptable && numIns == busCount && SpeakerArr::getChannelCount (inputs[0]) == 2;
	if (!acceptable)
		return kResultFalse;
	return SingleComponentEffect::setBusArrangements (inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::canProcessSampleSize (int32 symbolicSampleSize)
{
	return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

} // namespace tavok
