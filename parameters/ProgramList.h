// The rack's factory presets as the host's program list.
#pragma once

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <string>
#include <vector>

namespace tavok {

/** Declares the root unit with one program list of `names` (in order) and
    adds the list's program-change parameter (kProgramParameterId) to
    `controller`'s parameters. */
void registerProgramList (Steinberg::Vst::EditControllerEx1& controller, Steinberg::Vst::ParameterContainer& parameters,
                          const std::vector<std::string>& names);

} // namespace tavok
