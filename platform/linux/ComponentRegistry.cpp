/*
 * Keeps a list of audio-unit factories with their descriptions and makes a unit from the first one
 * that matches a query. When nothing matches, instantiate loads the libraries found in the
 * extension folders, runs the entry function of each, and looks once more. The mutex guards the
 * list and the set of library paths already tried. It is not held while a library's entry function
 * or a factory runs, so that code may itself call add. A thread-local flag, raised around the
 * entry call, tells add whether a registration comes from an extension, and find ranks those after
 * in-process ones.
 */
#include "ComponentRegistry.h"

#include "OstrelPlatform/Foundation/NSLog.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

// Thread-local so that a registration another thread makes during the load still counts as
// in-process.
thread_local bool loadingExtension = false;

// A zero type, subtype or manufacturer in the query matches anything; a zero in the candidate
// matches only a query that leaves that field zero.
bool matches (const AudioComponentDescription& query, const AudioComponentDescription& candidate)
{
	if (query.componentType && query.componentType != candidate.componentType)
		return false;
	if (query.componentSubType && query.componentSubType != candidate.componentSubType)
		return false;
	if (query.componentManufacturer && query.componentManufacturer != candidate.componentManufacturer)
		return false;
	// Only flag bits in the query's mask count. Mask 0 accepts any flags; mask 2 with query flags
	// 0 accepts only candidates whose bit 2 is clear.
	const UInt32 mask = query.componentFlagsMask;
	return (candidate.componentFlags & mask) == (query.componentFlags & mask);
}

std::string fourCC (OSType code)
{
	std::string text;
	for (int shift = 24; shift >= 0; shift -= 8)
	{
		const char c = static_cast<char> ((code >> shift) & 0xFF);
		text += (c >= 32 && c < 127) ? c : '?';
	}
	return text;
}

std::string homeFolder ()
{
	if (const char* home = std::getenv ("HOME"); home && *home)
		return home;
	if (const passwd* entry = getpwuid (getuid ()); entry && entry->pw_dir)
		return entry->pw_dir;
	return {};
}

/** Contents/Extensions of the bundle this library was loaded from. */
std::string bundleExtensionFolder ()
{
	Dl_info info {};
	// The address of this function identifies the library it was linked into, even when the host
	// program lies elsewhere.
	if (!dladdr (reinterpret_cast<void*> (&bundleExtensionFolder), &info) || !info.dli_fname)
		return {};
	std::filesystem::path library (info.dli_fname);
	return (library.parent_path ().parent_path () / "Extensions").string ();
}

std::vector<std::string> librariesIn (const std::string& folder)
{
	std::vector<std::string> found;
	// With an error code, a folder that cannot be opened gives an end iterator rather than an
	// exception, so a missing folder yields an empty list.
	std::error_code error;
	for (const auto& entry : std::filesystem::directory_iterator (folder, error))
		if (entry.path ().extension () == ".so" && entry.is_regular_file (error))
			found.push_back (entry.path ().string ());
	// Directory order is unspecified; sorting makes the load order, and so which of two matching
	// extensions wins, repeatable.
	std::sort (found.begin (), found.end ());
	return found;
}

} // namespace

ComponentRegistry& ComponentRegistry::shared ()
{
	// Never destroyed: an instantiation may still run while the process exits.
	static ComponentRegistry& registry = *new ComponentRegistry;
	return registry;
}

std::vector<std::string> ComponentRegistry::extensionFolders ()
{
	std::vector<std::string> folders;
	if (std::string bundle = bundleExtensionFolder (); !bundle.empty ())
		folders.push_back (bundle);
	if (std::string home = homeFolder (); !home.empty ())
		folders.push_back (home + "/.local/lib/ostrel/extensions");
	folders.push_back ("/usr/local/lib/ostrel/extensions");
	return folders;
}

void ComponentRegistry::add (AUAudioUnitFactory factory, const AudioComponentDescription& description,
                             std::string name, UInt32 version)
{
	// Keeps the list free of empty factories, since instantiate calls the one it finds without a
	// test.
	if (!factory)
		return;
	std::lock_guard<std::mutex> lock (mutex);
	registrations.push_back ({std::move (factory), description, std::move (name), version, loadingExtension});
}

// Copies the match into `found`, so the caller can use it after the lock is released; `found` is
// untouched when the result is false.
bool ComponentRegistry::find (const AudioComponentDescription& description, Registration& found)
{
	std::lock_guard<std::mutex> lock (mutex);
	// Registrations of this process come first, the latest winning; then
	// extensions, in the order their folders are searched.
	for (auto it = registrations.rbegin (); it != registrations.rend (); ++it)
		if (!it->fromExtension && matches (description, it->description))
			return found = *it, true;
	// Forward, unlike the loop above: among extensions the earliest registration wins.
	for (const auto& registration : registrations)
		if (registration.fromExtension && matches (description, registration.description))
			return found = registration, true;
	return false;
}

void ComponentRegistry::loadExtensions ()
{
	for (const std::string& folder : extensionFolders ())
	{
		for (const std::string& path : librariesIn (folder))
		{
			{
				// The lock must end before the entry function runs, as add takes the same
				// non-recursive mutex. The path is recorded before loading, so a library that
				// fails is not tried again.
				std::lock_guard<std::mutex> lock (mutex);
				if (!loadedLibraries.insert (path).second)
					continue;
			}
			// Extension libraries stay loaded for the life of the process, as
			// the units they make may outlive any one user.
			void* handle = dlopen (path.c_str (), RTLD_NOW | RTLD_LOCAL);
			if (!handle)
			{
				NSLog ("audio-unit extension %s not loaded: %s", path.c_str (), dlerror ());
				continue;
			}
			auto entry = reinterpret_cast<AUAudioUnitExtensionRegisterFunction*> (
			    dlsym (handle, AU_AUDIO_UNIT_EXTENSION_ENTRY));
			if (!entry)
			{
				NSLog ("audio-unit extension %s has no %s", path.c_str (), AU_AUDIO_UNIT_EXTENSION_ENTRY);
				continue;
			}
			loadingExtension = true;
			try
			{
				entry ();
			}
			catch (...)
			{
				NSLog ("audio-unit extension %s failed to register", path.c_str ());
			}
			// Reached after an exception too, as the handler swallows it; otherwise later
			// in-process registrations on this thread would be marked as extensions.
			loadingExtension = false;
		}
	}
}

StrongRef<AUAudioUnit> ComponentRegistry::instantiate (const AudioComponentDescription& description,
                                                       StrongRef<NSError>& error)
{
	Registration registration;
	bool found = find (description, registration);
	if (!found)
	{
		loadExtensions ();
		found = find (description, registration);
	}
	if (!found)
	{
		error = NSError::errorWithDomain ("NSOSStatusErrorDomain", -3000,
		                                  "no audio unit matches " + fourCC (description.componentType) + "/" +
		                                      fourCC (description.componentSubType) + "/" +
		                                      fourCC (description.componentManufacturer));
		return nullptr;
	}
	StrongRef<AUAudioUnit> unit;
	NSError* factoryError = nullptr;
	try
	{
		unit = registration.factory (description, &factoryError);
	}
	catch (...)
	{
		unit = nullptr;
	}
	error = StrongRef<NSError>::adopt (factoryError);
	// A factory that throws or returns null without an error gets a general one, so a null unit
	// comes with a reason.
	if (!unit && !error)
		error = NSError::errorWithDomain ("NSOSStatusErrorDomain", -3000, "audio unit '" + registration.name +
		                                                                      "' could not be made");
	return unit;
}

} // namespace platform
