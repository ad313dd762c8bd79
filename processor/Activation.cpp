// The host's set-up and activation: the unit is wired whenever it is here
// while processing is active (UnitWiring), in whichever order they come.
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/LogLines.h"

#include "audiounit/BridgeMutex.h"

#include "OstrelPlatform/Foundation/NSLog.h"

#include "pluginterfaces/vst/vstspeaker.h"

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult PLUGIN_API OstrelVST3BridgeProcessor::setupProcessing (ProcessSetup& setup)
{
	if (SingleComponentEffect::setupProcessing (setup) != kResultOk)
		return kResultFalse;
	platform::NSLog (logline::kSetupProcessing);
	return kResultOk;
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::setActive (TBool state)
{
	renderBridge.threads ().noteControl ();
	takeInWhatTheAudioThreadSaw ();
	SpeakerArrangement arrangement = 0;
	if (getBusArrangement (kOutput, 0, arrangement) != kResultOk || SpeakerArr::getChannelCount (arrangement) == 0)
		return kResultFalse;
	tresult result = kResultOk;
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		platform::NSLog (logline::kSetActive, static_cast<int> (state), processSetup.sampleRate, processSetup.maxSamplesPerBlock);
		if (state)
		{
			try
			{
				if (platform::AUAudioUnit* unit = presence.unit ())
				{
					wiring.wire ();
					// Values a host sent while no unit was wired (process calls before activation).
					if (rackValues.giveEditsWhileAway (unit))
						rackValues.changed (unit);
				}
				presence.processing = true;
			}
			catch (...)
			{
				result = kOutOfMemory;
			}
		}
		else
		{
			// No render once the resources are gone, even from a host that
			// goes on calling process.
			renderBridge.blocks ().withdraw ();
			if (platform::AUAudioUnit* unit = presence.unit ())
				unit->deallocateRenderResources ();
			presence.processing = false;
		}
		if (result == kResultOk)
			result = SingleComponentEffect::setActive (state);
	}
	// Nothing is told to the host from here: Ardour 7 answers
	// restartComponent (kLatencyChanged) with setActive inside the call, and
	// would re-enter this one. Notices wait for the main queue or the host's
	// next restore or save.
	return result;
}

} // namespace tavok
