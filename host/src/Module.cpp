/*
 * Loads a plug-in module from its bundle, gets its factory and turns the factory's class
 * descriptions into plain records. load runs in a fixed order: find the binary, dlopen it, call
 * the system's entry point, then fetch the factory. The destructor undoes these steps in reverse,
 * going by which members were set, so it also cleans up after a load that failed halfway. The
 * entry, exit and bundle layout come from the platform's own functions.
 */
#include "host/Module.h"

#include "host/Strings.h"

#include "ModuleSystem.h"

#include <dlfcn.h>
#include <filesystem>

namespace host {

using namespace Steinberg;
namespace fs = std::filesystem;

namespace {

using GetFactoryFunc = IPluginFactory* (PLUGIN_API*) ();

// The field may be filled to its last byte with no terminator, so the scan stops at `capacity`:
// "abcd" in 4 bytes yields all four.
std::string fixedText (const char8* text, size_t capacity)
{
	size_t n = 0;
	while (n < capacity && text[n])
		++n;
	return std::string (text, n);
}

} // namespace

std::string ClassRecord::cidHex () const
{
	static const char digits[] = "0123456789ABCDEF";
	std::string hex;
	for (uint8_t byte : cid)
	{
		// High half first: 0x3F becomes "3F".
		hex += digits[byte >> 4];
		hex += digits[byte & 15];
	}
	return hex;
}

std::string moduleBinaryPath (const std::string& bundlePath)
{
	fs::path bundle (bundlePath);
	if (fs::is_regular_file (bundle))
		return bundle.string ();
	// "Name.vst3/" has an empty last component; dropping it leaves "Name.vst3", from which the
	// binary's name is derived.
	if (!bundle.has_filename ())
		bundle = bundle.parent_path ();
	return binaryInBundle (bundle).string ();
}

std::unique_ptr<Module> Module::load (const std::string& bundlePath)
{
	std::error_code error;
	if (!fs::exists (bundlePath, error))
		throw HostError ("no bundle at '" + bundlePath + "'");
	// Owned from the start, so each throw below runs ~Module. The constructor is private, which
	// rules out make_unique.
	std::unique_ptr<Module> module (new Module);
	module->binaryPath = moduleBinaryPath (bundlePath);
	if (!fs::is_regular_file (module->binaryPath, error))
		throw HostError ("bundle '" + bundlePath + "' has no module binary at '" + module->binaryPath + "'");

	// RTLD_NOW makes unresolved functions fail here instead of at a later call; RTLD_LOCAL keeps
	// the module's symbols from serving other libraries.
	module->handle = dlopen (module->binaryPath.c_str (), RTLD_NOW | RTLD_LOCAL);
	if (!module->handle)
	{
		const char* reason = dlerror ();
		throw HostError ("cannot load module '" + module->binaryPath + "': " + (reason ? reason : "unknown error"));
	}
	module->enter (bundlePath);
	// Set only after enter returns: when it throws, the exit point is not called.
	module->entered = true;

	auto getFactory = reinterpret_cast<GetFactoryFunc> (module->symbol ("GetPluginFactory"));
	if (!getFactory)
		throw HostError ("module '" + module->binaryPath + "' exports no GetPluginFactory");
	module->pluginFactory = getFactory ();
	if (!module->pluginFactory)
		throw HostError ("GetPluginFactory of '" + module->binaryPath + "' returned no factory");
	return module;
}

// The factory's code lives in the module, so dlclose comes last. Instances from create () must be
// released before this for the same reason.
Module::~Module ()
{
	if (pluginFactory)
		pluginFactory->release ();
	if (entered)
		leave ();
	if (handle)
		dlclose (handle);
}

void* Module::symbol (const char* name) const
{
	return handle ? dlsym (handle, name) : nullptr;
}

FactoryRecord Module::factoryInfo () const
{
	PFactoryInfo info;
	FactoryRecord record;
	// A refusal yields an empty record, not an exception.
	if (pluginFactory->getFactoryInfo (&info) != kResultOk)
		return record;
	record.vendor = fixedText (info.vendor, PFactoryInfo::kNameSize);
	record.url = fixedText (info.url, PFactoryInfo::kURLSize);
	record.email = fixedText (info.email, PFactoryInfo::kEmailSize);
	record.flags = info.flags;
	return record;
}

std::vector<ClassRecord> Module::classes () const
{
	std::vector<ClassRecord> records;
	// Null when the factory lacks the newer interface; the records then keep their defaults for
	// what it would have added.
	IPtr<IPluginFactory2> factory2 = FUnknownPtr<IPluginFactory2> (pluginFactory);
	IPtr<IPluginFactory3> factory3 = FUnknownPtr<IPluginFactory3> (pluginFactory);
	const int32 count = pluginFactory->countClasses ();
	for (int32 i = 0; i < count; ++i)
	{
		ClassRecord record;
		// The factory's own index. Classes that fail to describe themselves are skipped, so it can
		// differ from the position in `records`.
		record.index = i;
		PClassInfo info;
		if (pluginFactory->getClassInfo (i, &info) != kResultOk)
			continue;
		std::copy (std::begin (info.cid), std::end (info.cid), record.cid.begin ());
		record.cardinality = info.cardinality;
		record.category = fixedText (info.category, PClassInfo::kCategorySize);
		record.name = fixedText (info.name, PClassInfo::kNameSize);
		PClassInfo2 info2;
		if (factory2 && factory2->getClassInfo2 (i, &info2) == kResultOk)
		{
			record.subCategories = fixedText (info2.subCategories, PClassInfo2::kSubCategoriesSize);
			record.vendor = fixedText (info2.vendor, PClassInfo2::kVendorSize);
			record.version = fixedText (info2.version, PClassInfo2::kVersionSize);
			record.sdkVersion = fixedText (info2.sdkVersion, PClassInfo2::kVersionSize);
			record.classFlags = info2.classFlags;
		}
		PClassInfoW infoW;
		// Runs last so the Unicode texts replace the 8-bit ones; subcategories and flags stay as
		// read above.
		if (factory3 && factory3->getClassInfoUnicode (i, &infoW) == kResultOk)
		{
			record.name = toUTF8 (infoW.name);
			record.vendor = toUTF8 (infoW.vendor);
			record.version = toUTF8 (infoW.version);
			record.sdkVersion = toUTF8 (infoW.sdkVersion);
		}
		records.push_back (record);
	}
	return records;
}

ClassRecord Module::findClass (std::string_view name) const
{
	std::string known;
	for (const ClassRecord& record : classes ())
	{
		if (record.name == name)
			return record;
		// Builds the list for the error message, such as 'A', 'B'; among equal names the first
		// class wins.
		known += (known.empty () ? "'" : ", '") + record.name + "'";
	}
	throw HostError ("no class '" + std::string (name) + "' in '" + binaryPath + "' (classes: " + known + ")");
}

} // namespace host
