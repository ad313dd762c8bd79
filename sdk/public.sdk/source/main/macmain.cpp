// Stand-in for the VST 3 SDK's macOS module main (see sdk/README.md).
//
// macOS hosts call bundleEntry with the module's bundle before using the
// factory and bundleExit after. Entries and exits nest on one counter: the
// first entry initialises the module and keeps the bundle, the last exit
// de-initialises it and lets the bundle go. An exit without a matching
// entry answers false.
#include "pluginterfaces/base/fplatform.h"

#include <CoreFoundation/CoreFoundation.h>

#include <mutex>

bool InitModule ();   // supplied by the plug-in
bool DeinitModule (); // supplied by the plug-in

void* moduleHandle = nullptr;

namespace {

std::mutex entryMutex;
int entryCount = 0;

} // namespace

extern "C" {

SMTG_EXPORT_SYMBOL bool bundleEntry (CFBundleRef bundle)
{
	std::lock_guard<std::mutex> lock (entryMutex);
	if (entryCount == 0)
	{
		if (bundle)
			CFRetain (bundle);
		moduleHandle = bundle;
		if (!InitModule ())
		{
			if (bundle)
				CFRelease (bundle);
			moduleHandle = nullptr;
			return false;
		}
	}
	++entryCount;
	return true;
}

SMTG_EXPORT_SYMBOL bool bundleExit ()
{
	std::lock_guard<std::mutex> lock (entryMutex);
	if (entryCount == 0)
		return false;
	if (--entryCount == 0)
	{
		DeinitModule ();
		if (moduleHandle)
			CFRelease (static_cast<CFBundleRef> (moduleHandle));
		moduleHandle = nullptr;
	}
	return true;
}

} // extern "C"
