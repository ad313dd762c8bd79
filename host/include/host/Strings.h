// Text conversions between the SDK's UTF-16 fields and UTF-8.
#pragma once

#include "pluginterfaces/base/ftypes.h"

#include <string>
#include <string_view>

namespace host {

std::string toUTF8 (const Steinberg::char16* text);
std::u16string toUTF16 (std::string_view utf8);

} // namespace host
