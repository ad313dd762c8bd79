// The host clock's units, as <mach/mach_time.h>: host times (mach absolute
// time, AudioTimeStamp's mHostTime) are ticks of numer / denom nanoseconds
// (1 / 1 on Intel Macs, 125 / 3 on Apple silicon).
#pragma once

#include "OstrelPlatform/Export.h"

#include <cstdint>

namespace platform {

struct mach_timebase_info_data_t
{
	uint32_t numer;
	uint32_t denom;
};

/** Fills `info`; 0 on success. */
OSTREL_PLATFORM_API int mach_timebase_info (mach_timebase_info_data_t* info);

} // namespace platform
