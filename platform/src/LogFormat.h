// printf formatting with Foundation's %@ conversion.
#pragma once

#include <cstdarg>
#include <string>

namespace platform {

/** Formats like vsnprintf, and prints a `const NSObject*` argument for %@
    through its description ("(null)" for null). %n is consumed, never written. */
std::string formatLogMessage (const char* format, va_list args);

} // namespace platform
