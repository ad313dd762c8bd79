// Filling the SDK's fixed UTF-16 text fields.
#pragma once

#include "pluginterfaces/base/ftypes.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>
#include <string_view>

namespace tavok {

/** Copies UTF-8 text into a zero-terminated UTF-16 field of `capacity` units,
    cutting it to fit. */
void copyToUTF16 (std::string_view utf8, Steinberg::char16* out, Steinberg::int32 capacity);

/** A zero-terminated UTF-16 text of at most `capacity` units as UTF-8;
    unpaired surrogates become U+FFFD. */
std::string toUTF8 (const Steinberg::char16* text, Steinberg::int32 capacity);

/** Fills the fields both parameter kinds share: a continuous 0 to 1 value with
    default 0.5, units "%", the root unit, no short title. */
void describeParameter (Steinberg::Vst::ParameterInfo& info, Steinberg::Vst::ParamID id,
                        std::string_view title, Steinberg::int32 flags);

/** A number read from a parameter text as a normalized value: false for NaN
    and infinities, otherwise clamped to 0 to 1 (as the SDK's range parameter
    clamps), so no text can name a value outside a parameter's range. */
bool normalizedFromText (double number, Steinberg::Vst::ParamValue& valueNormalized);

/** `value` within 0 to 1 for answers that must be a value: NaN is taken as 0,
    the bottom of every range; anything else outside it as the end it passed. */
Steinberg::Vst::ParamValue normalizedWithinRange (Steinberg::Vst::ParamValue value);

} // namespace tavok
