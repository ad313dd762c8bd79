// Filling the SDK's fixed UTF-16 text fields.
#pragma once

#include "pluginterfaces/base/ftypes.h"

#include <string_view>

namespace tavok {

/** Copies UTF-8 text into a zero-terminated UTF-16 field of `capacity` units,
    cutting it to fit. */
void copyToUTF16 (std::string_view utf8, Steinberg::char16* out, Steinberg::int32 capacity);

} // namespace tavok
