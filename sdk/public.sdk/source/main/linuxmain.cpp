// Stand-in for the VST 3 SDK's module main (see sdk/README.md).
//
// Linux hosts call ModuleEntry before and ModuleExit after using the factory
// and refuse a module without them; bundleEntry/bundleExit are the pair other
// hosts of this module call. Both pairs share one initialisation: entries and
// exits nest, the first entry initialises the module and the last exit
// de-initialises it. An exit without a matching entry answers false.
//
// The macOS module main also exports data symbols (the bundle reference and
// counters); they have no meaning on Linux and are not exported here.
#include "pluginterfaces/base/fplatform.h"

#include <mutex>

bool InitModule ();   // supplied by the plug-in
bool DeinitModule (); // supplied by the plug-in

void* moduleHandle = nullptr;

namespace {

std::mutex entryMutex;
int entryCount = 0;

bool enterModule (void* handle)
{
	std::lock_guard<std::mutex> lock (entryMutex);
	if (entryCount == 0)
	{
		moduleHandle = handle;
		if (!InitModule ())
		{
			moduleHandle = nullptr;
			return false;
		}
	}
	++entryCount;
	return true;
}

bool exitModule ()
{
	std::lock_guard<std::mutex> lock (entryMutex);
	if (entryCount == 0)
		return false;
	if (--entryCount == 0)
	{
		DeinitModule ();
		moduleHandle = nullptr;
	}
	return true;
}

} // namespace

extern "C" {

SMTG_EXPORT_SYMBOL bool ModuleEntry (void* sharedLibraryHandle)
{
	return enterModule (sharedLibraryHandle);
}

SMTG_EXPORT_SYMBOL bool ModuleExit ()
{
	return exitModule ();
}

SMTG_EXPORT_SYMBOL bool bundleEntry (void* bundleRef)
{
	return enterModule (bundleRef);
}

SMTG_EXPORT_SYMBOL bool bundleExit ()
{
	return exitModule ();
}

} // extern "C"
