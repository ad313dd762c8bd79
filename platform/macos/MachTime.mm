// The host clock's units, from the kernel.
#include "OstrelPlatform/mach/mach_time.h"

#include <mach/mach_time.h>

namespace platform {

int mach_timebase_info (mach_timebase_info_data_t* info)
{
	if (!info)
		return KERN_INVALID_ARGUMENT;
	::mach_timebase_info_data_t native {};
	const kern_return_t result = ::mach_timebase_info (&native);
	info->numer = native.numer;
	info->denom = native.denom;
	return result;
}

} // namespace platform
