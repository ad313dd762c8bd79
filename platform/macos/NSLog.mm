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
	@autoreleasepool
	{
		// As an NSString: NSLog reads %s in the system's encoding, not UTF-8.
		// Bytes that are not UTF-8 (a unit's name, say) still show, one character each.
		::NSString* text = nativeString (message);
		if (!text)
			text = [[::NSString alloc] initWithBytes:message.data () length:message.size () encoding:NSISOLatin1StringEncoding];
		::NSLog (@"%@", text);
	}
}

} // namespace platform
