/*
 * Fills the host's parameter container in a fixed order (rack, MIDI controllers, bypass) and maps
 * a channel and controller to the matching id by arithmetic, without searching the container.
 */
#include "parameters/ParameterSet.h"

#include "parameters/BypassParameter.h"
#include "parameters/MIDIParameter.h"
#include "parameters/ParameterIds.h"
#include "parameters/RackParameter.h"

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

void registerParameters (ParameterContainer& parameters)
{
	for (int32 id = kFirstRackParameterId; id < kFirstRackParameterId + kRackParameterCount; ++id)
		parameters.addParameter (new RackParameter (id));
	for (int32 channel = 0; channel < kMIDIChannelCount; ++channel)
		for (int32 controller = 0; controller < kMIDIControllersPerChannel; ++controller)
			parameters.addParameter (new MIDIParameter (channel, controller));
	parameters.addParameter (new BypassParameter);
}

bool midiControllerParameter (int16 channel, CtrlNumber controller, ParamID& id)
{
	// Ids advance by 130 per channel, so controller 130 on channel 0 would give 1130, which is
	// controller 0 on channel 1.
	if (controller < 0 || controller >= kCountCtrlNumber)
		return false;
	// A channel outside 0 to 15 would name a parameter that does not exist, or
	// another channel's controller.
	if (channel < 0 || channel >= kMIDIChannelCount)
		return false;
	id = midiParameterId (channel, controller);
	return true;
}

} // namespace tavok
