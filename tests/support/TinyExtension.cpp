// The smallest audio-unit extension library: one component, 'aufx'/'tiny'/'TEST'.
#include "AudioToolbox/AUAudioUnit.h"

namespace {

class TinyUnit : public AUAudioUnit
{
public:
	explicit TinyUnit (const AudioComponentDescription& description) : AUAudioUnit (description) {}
	AURenderBlock renderBlock () override { return nullptr; }
	const char* className () const override { return "TinyUnit"; }
};

} // namespace

extern "C" __attribute__ ((visibility ("default"))) void AUAudioUnitExtensionRegister ()
{
	AUAudioUnit::registerSubclass (
	    [] (const AudioComponentDescription& description, NSError**) {
		    return StrongRef<AUAudioUnit> (StrongRef<TinyUnit>::adopt (new TinyUnit (description)));
	    },
	    AudioComponentDescription {FourCC ("aufx"), FourCC ("tiny"), FourCC ("TEST"), 0, 0}, "Tiny", 1);
}
