// The macOS side of loading a module: the bundle's layout, and its entry
// points, which take the bundle the module lives in.
#include "host/Module.h"

#include "ModuleSystem.h"

#include <CoreFoundation/CoreFoundation.h>

#include <filesystem>

namespace host {

namespace fs = std::filesystem;

namespace {

using BundleEntryFunc = bool (*) (CFBundleRef);
using BundleExitFunc = bool (*) ();

/** The bundle folder of a bundle path, or of its binary (Name.vst3/Contents/MacOS/Name). */
fs::path bundleFolder (const std::string& bundlePath)
{
	fs::path path (bundlePath);
	if (fs::is_regular_file (path))
		return path.parent_path ().parent_path ().parent_path ();
	return path.has_filename () ? path : path.parent_path ();
}

} // namespace

fs::path binaryInBundle (const fs::path& bundle)
{
	return bundle / "Contents" / "MacOS" / bundle.stem ();
}

void Module::enter (const std::string& bundlePath)
{
	// macOS hosts refuse a module without both entry points.
	auto entry = reinterpret_cast<BundleEntryFunc> (symbol ("bundleEntry"));
	auto exit = reinterpret_cast<BundleExitFunc> (symbol ("bundleExit"));
	if (!entry || !exit)
		throw HostError ("module '" + binaryPath + "' exports no bundleEntry/bundleExit");
	const std::string folder = fs::absolute (bundleFolder (bundlePath)).string ();
	CFURLRef url = CFURLCreateFromFileSystemRepresentation (kCFAllocatorDefault, reinterpret_cast<const UInt8*> (folder.c_str ()),
	                                                       static_cast<CFIndex> (folder.size ()), true);
	CFBundleRef made = url ? CFBundleCreate (kCFAllocatorDefault, url) : nullptr;
	if (url)
		CFRelease (url);
	if (!made)
		throw HostError ("'" + folder + "' is not a bundle");
	bundle = std::shared_ptr<const void> (made, [] (const void* ref) { CFRelease (ref); });
	if (!entry (made))
		throw HostError ("bundleEntry of '" + binaryPath + "' failed");
}

void Module::leave ()
{
	if (auto exit = reinterpret_cast<BundleExitFunc> (symbol ("bundleExit")))
		exit ();
}

} // namespace host
