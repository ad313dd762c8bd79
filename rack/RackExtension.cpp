// The rack as an audio-unit extension: its four components.
#include "RackUnit.h"

// Registers four components through one factory. The lambda captures nothing: RackUnit finds out
// from the description's type and subtype whether it is an effect and whether it has 1 or 8 buses,
// so these codes must match the ones its constructor tests.
extern "C" __attribute__ ((visibility ("default"))) void AUAudioUnitExtensionRegister ()
{
	for (const auto& [type, subtype, name] :
	     {std::tuple {"aumu", "auge", "Ostrel Rack"}, std::tuple {"aumu", "aug8", "Ostrel Rack 8 Parts"},
	      std::tuple {"aumf", "aufx", "Ostrel Rack FX"}, std::tuple {"aumf", "auf8", "Ostrel Rack FX 8 Buses"}})
	{
		// Four characters and a closing zero, copied out of the literal.
		const char typeCode[5] = {type[0], type[1], type[2], type[3], 0};
		const char subtypeCode[5] = {subtype[0], subtype[1], subtype[2], subtype[3], 0};
		platform::AUAudioUnit::registerSubclass (
		    [] (const platform::AudioComponentDescription& description, platform::NSError**) {
			    return platform::StrongRef<platform::AUAudioUnit> (platform::StrongRef<rack::RackUnit>::adopt (new rack::RackUnit (description)));
		    },
		    platform::AudioComponentDescription {platform::FourCC (typeCode), platform::FourCC (subtypeCode), platform::FourCC ("TVOK"), 0, 0}, name, 1);
	}
}
