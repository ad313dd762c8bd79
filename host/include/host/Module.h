// Loading a VST 3 bundle and listing its classes, as a Linux or macOS host does.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host {

/** Any failure to load a bundle or create a class, with a message for the user. */
struct HostError : std::runtime_error
{
	using std::runtime_error::runtime_error;
};

struct FactoryRecord
{
	std::string vendor;
	std::string url;
	std::string email;
	Steinberg::int32 flags = 0;
};

struct ClassRecord
{
	Steinberg::int32 index = 0;
	std::array<uint8_t, 16> cid {};
	Steinberg::int32 cardinality = 0;
	std::string category;
	std::string name;
	std::string subCategories;
	std::string vendor;
	std::string version;
	std::string sdkVersion;
	Steinberg::uint32 classFlags = 0;

	/** The class id as 32 upper-case hex digits, byte by byte. */
	std::string cidHex () const;
};

/** The module binary inside a bundle folder: Name.vst3/Contents/x86_64-linux/Name.so
    on Linux, Name.vst3/Contents/MacOS/Name on macOS. */
std::string moduleBinaryPath (const std::string& bundlePath);

/** A loaded module: dlopen, the system's entry point (ModuleEntry on Linux,
    bundleEntry with the bundle on macOS) and GetPluginFactory on load; the
    factory's release, the exit point and dlclose when destroyed. */
class Module
{
public:
	/** Loads a bundle folder (or a module binary directly). Throws HostError. */
	static std::unique_ptr<Module> load (const std::string& bundlePath);
	~Module ();
	Module (const Module&) = delete;
	Module& operator= (const Module&) = delete;

	Steinberg::IPluginFactory* factory () const { return pluginFactory; }
	FactoryRecord factoryInfo () const;
	/** Every class, with Unicode names where the factory offers them. */
	std::vector<ClassRecord> classes () const;
	/** The class of that name; throws HostError naming the classes there are. */
	ClassRecord findClass (std::string_view name) const;

	/** An exported function of the module, or null. */
	void* symbol (const char* name) const;
	const std::string& path () const { return binaryPath; }

	/** Creates an instance of `cls` answering interface I. Throws HostError. */
	template <typename I>
	Steinberg::IPtr<I> create (const ClassRecord& cls) const
	{
		void* obj = nullptr;
		Steinberg::tresult result = pluginFactory->createInstance (
		    reinterpret_cast<Steinberg::FIDString> (cls.cid.data ()), I::iid, &obj);
		if (result != Steinberg::kResultOk || !obj)
			throw HostError ("cannot create an instance of class '" + cls.name + "' (result " +
			                 std::to_string (result) + ")");
		return Steinberg::owned (static_cast<I*> (obj));
	}

private:
	Module () = default;
	/** The system's entry and exit points (ModuleLinux.cpp, ModuleMac.cpp). */
	void enter (const std::string& bundlePath);
	void leave ();

	std::string binaryPath;
	void* handle = nullptr;
	std::shared_ptr<const void> bundle; // macOS: the CFBundleRef bundleEntry was given
	bool entered = false;
	Steinberg::IPluginFactory* pluginFactory = nullptr;
};

} // namespace host
