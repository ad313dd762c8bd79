// Registering the whole parameter set and mapping MIDI controllers onto it.
#pragma once

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "public.sdk/source/vst/vstparameters.h"

namespace tavok {

/** Adds the 32 rack parameters (ids 1 to 32), then the 2080 MIDI-controller
    parameters (channel outer, controller inner) to `parameters`, which owns them. */
void registerParameters (Steinberg::Vst::ParameterContainer& parameters);

/** The parameter that carries `controller` on `channel`; false (and `id`
    untouched) for controller numbers without one: program change, poly
    pressure and the other numbers from 130 up, negative numbers, and channels
    outside 0 to 15. */
bool midiControllerParameter (Steinberg::int16 channel, Steinberg::Vst::CtrlNumber controller,
                              Steinberg::Vst::ParamID& id);

} // namespace tavok
