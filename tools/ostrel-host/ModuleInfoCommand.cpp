// ostrel-host moduleinfo: the module's factory and classes as the JSON that
// hosts of SDK 3.7.5 and later read from Contents/Resources/moduleinfo.json
// instead of loading the module to scan it. Written from the factory itself,
// so it cannot list other classes than the module has.
#include "ostrel-host/Commands.h"
#include "ostrel-host/Outputs.h"

#include "host/Module.h"

#include "pluginterfaces/base/ipluginbase.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tool {

using namespace Steinberg;

namespace {

struct ModuleInfoOptions
{
	std::string bundle = defaultBundlePath ();
	std::string out;
};

ModuleInfoOptions parseModuleInfoOptions (const std::vector<std::string>& args)
{
	ModuleInfoOptions options;
	for (size_t i = 0; i < args.size (); ++i)
	{
		const std::string& arg = args[i];
		if (arg == "--bundle")
			options.bundle = optionValue (args, i);
		else if (arg == "--out")
			options.out = optionValue (args, i);
		else if (arg == "--verbose")
			continue; // the log is shown (main)
		else
			throw std::invalid_argument ("unknown option '" + arg + "'");
	}
	return options;
}

std::string jsonString (const std::string& text)
{
	std::string out = "\"";
	// The bytes are read as unsigned because a plain char may be signed: a UTF-8 byte of 0x80 or
	// more would then be negative, pass the test for less than 0x20 and be escaped as a control
	// character.
	for (const unsigned char c : text)
	{
		if (c == '"' || c == '\\')
			out += {'\\', static_cast<char> (c)};
		else if (c < 0x20)
		{
			char escaped[8];
			std::snprintf (escaped, sizeof escaped, "\\u%04x", c);
			out += escaped;
		}
		else
			out += static_cast<char> (c);
	}
	return out + "\"";
}

// The bool parameter turns a masked flag word into a yes or no, so a mask result such as 16 still
// gives "true" and not a number.
const char* boolean (bool value)
{
	return value ? "true" : "false";
}

/** "Instrument|Synth" as ["Instrument", "Synth"]. */
std::string subCategoryList (const std::string& subCategories)
{
	std::string list;
	std::istringstream parts (subCategories);
	// Empty parts are dropped, so "Fx||Delay" gives ["Fx", "Delay"] and an empty string gives [].
	for (std::string part; std::getline (parts, part, '|');)
		if (!part.empty ())
			list += (list.empty () ? "" : ", ") + jsonString (part);
	return "[" + list + "]";
}

// Builds the whole document in memory from the factory and class records; text fields go through
// jsonString, so names with quotes cannot break the syntax. The module's version is that of its
// first class, or empty when it has no classes.
std::string moduleInfo (const host::Module& module, const std::string& name)
{
	const host::FactoryRecord factory = module.factoryInfo ();
	const std::vector<host::ClassRecord> classes = module.classes ();
	std::ostringstream json;
	json << "{\n"
	     << "  \"Name\": " << jsonString (name) << ",\n"
	     << "  \"Version\": " << jsonString (classes.empty () ? "" : classes.front ().version) << ",\n"
	     << "  \"Factory Info\": {\n"
	     << "    \"Vendor\": " << jsonString (factory.vendor) << ",\n"
	     << "    \"URL\": " << jsonString (factory.url) << ",\n"
	     << "    \"E-Mail\": " << jsonString (factory.email) << ",\n"
	     << "    \"Flags\": {\n"
	     << "      \"Unicode\": " << boolean (factory.flags & PFactoryInfo::kUnicode) << ",\n"
	     << "      \"Classes Discardable\": " << boolean (factory.flags & PFactoryInfo::kClassesDiscardable) << ",\n"
	     << "      \"Component Non Discardable\": " << boolean (factory.flags & PFactoryInfo::kComponentNonDiscardable)
	     << "\n"
	     << "    }\n"
	     << "  },\n"
	     << "  \"Compatibility\": [],\n"
	     << "  \"Classes\": [";
	for (size_t i = 0; i < classes.size (); ++i)
	{
		const host::ClassRecord& cls = classes[i];
		// The comma goes before each class but the first, because JSON allows none after the last
		// one.
		json << (i ? "," : "") << "\n"
		     << "    {\n"
		     << "      \"CID\": " << jsonString (cls.cidHex ()) << ",\n"
		     << "      \"Category\": " << jsonString (cls.category) << ",\n"
		     << "      \"Name\": " << jsonString (cls.name) << ",\n"
		     // A class without a vendor of its own is the factory's, as hosts list it.
		     << "      \"Vendor\": " << jsonString (cls.vendor.empty () ? factory.vendor : cls.vendor) << ",\n"
		     << "      \"Version\": " << jsonString (cls.version) << ",\n"
		     << "      \"SDKVersion\": " << jsonString (cls.sdkVersion) << ",\n"
		     << "      \"Sub Categories\": " << subCategoryList (cls.subCategories) << ",\n"
		     << "      \"Class Flags\": " << cls.classFlags << ",\n"
		     << "      \"Cardinality\": " << cls.cardinality << ",\n"
		     << "      \"Snapshots\": []\n"
		     << "    }";
	}
	json << "\n  ]\n}\n";
	return json.str ();
}

/** "Ostrel" for .../Ostrel.vst3 (the bundle's name is the module's). */
std::string moduleName (const std::string& bundle)
{
	// Trailing slashes go first, or the name after the last slash would be empty:
	// "/plugins/Ostrel.vst3/" gives "Ostrel". A lone "/" is kept.
	std::string path = bundle;
	while (path.size () > 1 && path.back () == '/')
		path.pop_back ();
	const size_t slash = path.rfind ('/');
	std::string name = slash == std::string::npos ? path : path.substr (slash + 1);
	// The extension is cut only at the very end of the name: "Ostrel.vst3" becomes "Ostrel", while
	// "Ostrel.vst3.old" stays whole.
	const size_t dot = name.rfind (".vst3");
	return dot != std::string::npos && dot + 5 == name.size () ? name.substr (0, dot) : name;
}

} // namespace

// The JSON is complete before an output is opened, so a module that fails to load leaves no file
// behind. Without --out the text goes to stdout, and nothing else is written there by this
// function.
int moduleInfoCommand (const std::vector<std::string>& args)
{
	const ModuleInfoOptions options = parseModuleInfoOptions (args);
	auto module = host::Module::load (options.bundle);
	const std::string json = moduleInfo (*module, moduleName (options.bundle));
	if (options.out.empty ())
	{
		std::fputs (json.c_str (), stdout);
		return 0;
	}
	Outputs outputs;
	const std::string temporary = outputs.add (options.out);
	std::ofstream file (temporary, std::ios::binary);
	file << json;
	// Closing flushes what the stream still buffers, so a full disk shows in the test below;
	// tested before the close, it could go unnoticed.
	file.close ();
	if (!file)
		throw host::HostError ("cannot write '" + options.out + "'");
	// Reached only after a whole write. When the throw above is taken, the destructor of outputs
	// removes the temporary and the target keeps what it had.
	outputs.commit ();
	return 0;
}

} // namespace tool
