// What the tool's process holds in memory, for the measure command.
#pragma once

namespace tool {

/** The process's memory in bytes as the system counts it for the user:
    the resident set on Linux, the physical footprint on macOS (what
    Activity Monitor shows). */
double processMemoryBytes ();

} // namespace tool
