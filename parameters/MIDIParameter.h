// A hidden parameter that carries one MIDI controller of one channel.
#pragma once

#include "public.sdk/source/vst/vstparameters.h"

namespace tavok {

/** Hidden parameter for `controller` (0 to 127 control change, 128 channel
    aftertouch, 129 pitch bend) on `channel` (0 to 15), for hosts that deliver
    controllers only as parameter changes. */
class MIDIParameter : public Steinberg::Vst::Parameter
{
public:
	MIDIParameter (Steinberg::int32 channel, Steinberg::int32 controller);
	~MIDIParameter () override;

	/** The SDK's text scan of the normalized value, kept within 0 to 1. */
	bool fromString (const Steinberg::Vst::TChar* string,
	                 Steinberg::Vst::ParamValue& valueNormalized) const override;
};

} // namespace tavok
