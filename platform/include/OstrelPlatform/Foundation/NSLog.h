// The system log, as Foundation's NSLog.
#pragma once

#include "OstrelPlatform/Export.h"

namespace platform {

/** Writes one line to stderr: a timestamp, the process name with process and
    thread ids, and the message. `format` takes printf's conversions plus %@,
    which prints a `const NSObject*` through its description ("(null)" for a
    null pointer). Not for the audio thread: it allocates and locks. */
OSTREL_PLATFORM_API void NSLog (const char* format, ...);

} // namespace platform
