// Keeping a loaded image mapped: dyld and glibc alike take a further
// reference that is never given back, and forbid unloading it.
#include "OstrelPlatform/Runtime.h"

#include <dlfcn.h>

namespace platform {

void keepImageLoaded (const void* address)
{
	Dl_info info {};
	if (dladdr (address, &info) && info.dli_fname)
		dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace platform
