// One of the 32 host-visible parameters that mirror the rack's own.
#pragma once

#include "public.sdk/source/vst/vstparameters.h"

namespace tavok {

/** Automatable parameter `id` (1 to 32), equal to the rack's parameter address.
    The rack's value is 100 times the normalized value; texts show that value
    as a percentage with two decimals. */
class RackParameter : public Steinberg::Vst::Parameter
{
public:
	explicit RackParameter (Steinberg::int32 id);
	~RackParameter () override;

	void toString (Steinberg::Vst::ParamValue valueNormalized,
	               Steinberg::Vst::String128 string) const override;
	bool fromString (const Steinberg::Vst::TChar* string,
	                 Steinberg::Vst::ParamValue& valueNormalized) const override;
};

} // namespace tavok
