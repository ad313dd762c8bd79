// The system log, as Foundation's NSLog.
#pragma once

#include "platform/Export.h"

/** Writes one line to stderr: a timestamp, the process name with process and
    thread ids, and the message. `format` takes printf's conversions plus %@,
    which prints a `const NSObject*` through its description ("(null)" for a
    null pointer). Not for the audio thread: it allocates and locks. */
PLATFORM_API void NSLog (const char* format, ...);
