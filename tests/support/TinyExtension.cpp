// The smallest audio-unit extension library: one component, 'aufx'/'tiny'/'TEST'.
#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"

namespace {

// Has no audio code of its own: it forwards the description to the base class and gives a null
// render block, so it serves registration and creation, not rendering.
class TinyUnit : public platform::AUAudioUnit
{
public:
	explicit TinyUnit (const platform::AudioComponentDescription& description) : platform::AUAudioUnit (description) {}
	platform::AURenderBlock renderBlock () override { return nullptr; }
	const char* className () const override { return "TinyUnit"; }
};

} // namespace

// C linkage and default visibility keep the plain name exported, so the library's loader can look
// it up even when other symbols are hidden.
extern "C" __attribute__ ((visibility ("default"))) void AUAudioUnitExtensionRegister ()
{
	platform::AUAudioUnit::registerSubclass (
	    [] (const platform::AudioComponentDescription& description, platform::NSError**) {
		    // Each call makes a new unit; the error argument stays unnamed because this factory
		    // reports none.
		    return platform::StrongRef<platform::AUAudioUnit> (platform::StrongRef<TinyUnit>::adopt (new TinyUnit (description)));
	    },
	    platform::AudioComponentDescription {platform::FourCC ("aufx"), platform::FourCC ("tiny"), platform::FourCC ("TEST"), 0, 0}, "Tiny", 1);
}
