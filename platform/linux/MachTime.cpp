// The host clock here counts nanoseconds (1 / 1). Tests that must see the
// conversion Apple silicon needs set OSTREL_TEST_MACH_TIMEBASE=NUMER/DENOM
// (its own is 125/3), read at each call.
#include "OstrelPlatform/mach/mach_time.h"

#include <cstdlib>

namespace platform {

int mach_timebase_info (mach_timebase_info_data_t* info)
{
	if (!info)
		return 4; // KERN_INVALID_ARGUMENT
	info->numer = 1;
	info->denom = 1;
	if (const char* setting = std::getenv ("OSTREL_TEST_MACH_TIMEBASE"))
	{
		char* rest = nullptr;
		const unsigned long numer = std::strtoul (setting, &rest, 10);
		const unsigned long denom = rest && *rest == '/' ? std::strtoul (rest + 1, nullptr, 10) : 0;
		if (numer > 0 && denom > 0 && numer <= UINT32_MAX && denom <= UINT32_MAX)
		{
			info->numer = static_cast<uint32_t> (numer);
			info->denom = static_cast<uint32_t> (denom);
		}
	}
	return 0;
}

} // namespace platform
