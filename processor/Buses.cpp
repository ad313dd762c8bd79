/*
 * Declares the plug-in's buses: stereo outputs, as many stereo inputs when it is an effect, and
 * one event bus each way. The host addresses buses by index, which follows the order of these
 * calls.
 */
#include "processor/OstrelVST3BridgeProcessor.h"

#include "parameters/Text.h"

#include <string>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

/** "AudioOutput" for a lone bus, "AudioOutput1" to "AudioOutput8" for eight. */
void busName (const char* base, int32 number, String128 out)
{
	std::string name = base;
	if (number > 0)
		name += std::to_string (number);
	// 128 is the capacity of a String128 in UTF-16 units.
	copyToUTF16 (name, out, 128);
}

} // namespace

void OstrelVST3BridgeProcessor::declareBuses ()
{
	const int32 count = stereoBusCount ();
	String128 name;
	if (isFX)
	{
		for (int32 i = 0; i < count; ++i)
		{
			// Several buses are numbered from 1; 0 leaves the name bare.
			busName ("AudioInput", is16ch ? i + 1 : 0, name);
			addAudioInput (name, SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
		}
	}
	for (int32 i = 0; i < count; ++i)
	{
		busName ("AudioOutput", is16ch ? i + 1 : 0, name);
		addAudioOutput (name, SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
	}
	busName ("Event In", 0, name);
	addEventInput (name, 1, kMain, BusInfo::kDefaultActive);
	busName ("Event Out", 0, name);
	addEventOutput (name, 1, kMain, BusInfo::kDefaultActive);
}

} // namespace tavok
