// libFuzzer target: arbitrary bytes as a saved state, through the built
// module's setState (and getState when it takes them), and straight into
// the unarchiver.
#include "host/MemoryStream.h"
#include "host/Module.h"
#include "host/Plugin.h"

#include "OstrelPlatform/Foundation/NSKeyedArchiver.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Harness
{
	std::unique_ptr<host::Module> module = host::Module::load (OSTREL_FUZZ_BUNDLE);
	std::unique_ptr<host::Plugin> plugin;

	Harness ()
	{
		plugin = std::make_unique<host::Plugin> (*module, module->findClass ("Ostrel"));
		plugin->initialize ();
	}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
	static Harness* harness = new Harness;

	{
		platform::NSError* error = nullptr;
		platform::StrongRef<platform::NSData> bytes = platform::NSData::dataWithBytes (data, size);
		platform::StrongRef<platform::NSObject> object = platform::NSKeyedUnarchiver::unarchiveTopLevelObjectWithData (bytes.get (), &error);
		platform::StrongRef<platform::NSError> owned = platform::StrongRef<platform::NSError>::adopt (error);
		if ((object == nullptr) == (owned == nullptr))
			std::abort (); // exactly one of a result and an error
		if (object)
		{
			platform::NSError* archiveError = nullptr;
			platform::StrongRef<platform::NSData> again = platform::NSKeyedArchiver::archivedDataWithRootObject (object.get (), false, &archiveError);
			platform::StrongRef<platform::NSError> ownedArchiveError = platform::StrongRef<platform::NSError>::adopt (archiveError);
			if (!again)
				std::abort (); // whatever was read can be written
		}
	}

	host::MemoryStream in (std::vector<uint8_t> (data, data + size));
	if (harness->plugin->component ()->setState (&in) == Steinberg::kResultOk)
	{
		host::MemoryStream out;
		if (harness->plugin->component ()->getState (&out) != Steinberg::kResultOk)
			std::abort ();
	}
	return 0;
}
