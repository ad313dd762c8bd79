// The system log: the platform's formatting (%@ prints platform objects),
// written by Foundation's NSLog.
#include "Native.h"

#include "OstrelPlatform/Foundation/NSLog.h"

#include "LogFormat.h"

#include <cstdarg>

namespace platform {

void NSLog (const char* format, ...)
{
	va_list args;
	va_start (args, format);
	const std::string message = formatLogMessage (format, args);
	va_end (args);
	::NSLog (@"%s", message.c_str ());
}

} // namespace platform
