// libFuzzer target: arbitrary bytes as a saved state, through the built
// module's setState (and getState when it takes them), and straight into
// the unarchiver.
#include "host/MemoryStream.h"
#include "host/Module.h"
#include "host/Plugin.h"

#include "Foundation/NSKeyedArchiver.h"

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
		NSError* error = nullptr;
		StrongRef<NSData> bytes = NSData::dataWithBytes (data, size);
		StrongRef<NSObject> object = NSKeyedUnarchiver::unarchiveTopLevelObjectWithData (bytes.get (), &error);
		StrongRef<NSError> owned = StrongRef<NSError>::adopt (error);
		if ((object == nullptr) == (owned == nullptr))
			std::abort (); // exactly one of a result and an error
		if (object)
		{
			NSError* archiveError = nullptr;
			StrongRef<NSData> again = NSKeyedArchiver::archivedDataWithRootObject (object.get (), false, &archiveError);
			StrongRef<NSError> ownedArchiveError = StrongRef<NSError>::adopt (archiveError);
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
