// The parameter hosts soft-bypass the plug-in through ("Bypass", kIsBypass):
// off or on, automatable.
#pragma once

#include "public.sdk/source/vst/vstparameters.h"

namespace tavok {

class BypassParameter : public Steinberg::Vst::Parameter
{
public:
	BypassParameter ();
};

} // namespace tavok
