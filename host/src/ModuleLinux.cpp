// The Linux side of loading a module: the bundle's layout and its entry points.
#include "host/Module.h"

#include "ModuleSystem.h"

#include <filesystem>

namespace host {

namespace fs = std::filesystem;

namespace {

using ModuleEntryFunc = bool (*) (void*);
using ModuleExitFunc = bool (*) ();

} // namespace

fs::path binaryInBundle (const fs::path& bundle)
{
	return bundle / "Contents" / "x86_64-linux" / (bundle.stem ().string () + ".so");
}

void Module::enter (const std::string&)
{
	// Linux hosts refuse a module without both entry points.
	auto entry = reinterpret_cast<ModuleEntryFunc> (symbol ("ModuleEntry"));
	auto exit = reinterpret_cast<ModuleExitFunc> (symbol ("ModuleExit"));
	if (!entry || !exit)
		throw HostError ("module '" + binaryPath + "' exports no ModuleEntry/ModuleExit");
	if (!entry (handle))
		throw HostError ("ModuleEntry of '" + binaryPath + "' failed");
}

void Module::leave ()
{
	if (auto exit = reinterpret_cast<ModuleExitFunc> (symbol ("ModuleExit")))
		exit ();
}

} // namespace host
