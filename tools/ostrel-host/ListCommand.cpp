/*
 * Prints what a bundle offers: its factory, its classes and, for a class named with --class, the
 * buses, parameters and program lists of a live instance. listCommand() parses the options, loads
 * the module and leaves that detail to printClassDetail(), which can first restore a saved state
 * so that the values shown are those of the state. The option helpers and the default bundle path
 * are defined here too and shared with the other commands.
 */
#include "ostrel-host/Commands.h"

#include "ostrel-host/Files.h"
#include "ostrel-host/RackArrival.h"

#include "host/Module.h"
#include "host/Plugin.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tool {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::string defaultBundlePath ()
{
	// Passing an error code keeps exists() from throwing; a path that cannot be examined counts as
	// absent and the per-user bundle is tried.
	std::error_code error;
	if (std::filesystem::exists (OSTREL_BUILT_BUNDLE, error))
		return OSTREL_BUILT_BUNDLE;
	const char* home = std::getenv ("HOME");
	return std::string (home ? home : "") + "/" + OSTREL_USER_BUNDLE;
}

double number (const std::string& option, const std::string& text, double low, double high)
{
	// How many characters std::stod took. It stops quietly at the first one it cannot use, so
	// "12x" gives 12 with 2 of 3 characters used and is refused below for the rest.
	size_t used = 0;
	double value = 0;
	try
	{
		value = std::stod (text, &used);
	}
	catch (...)
	{
		used = 0;
	}
	// Bounds as people write them: 8192, 0.001, 4294967295.
	auto plain = [] (double bound) {
		char written[32];
		// Whole bounds are written without an exponent, since %g alone would turn 4294967295 into
		// 4.29497e+09. Fractions such as 0.001 keep %g, as %.0f would print 0.
		std::snprintf (written, sizeof written, bound == std::floor (bound) && std::abs (bound) < 1e15 ? "%.0f" : "%g", bound);
		return std::string (written);
	};
	// std::stod also accepts "nan" and "inf". A NaN compares false with both bounds and would slip
	// through without the finite test.
	if (used != text.size () || !std::isfinite (value) || value < low || value > high)
		throw std::invalid_argument ("option " + option + " takes a number from " + plain (low) + " to " + plain (high) +
		                             ", not '" + text + "'");
	return value;
}

const std::string& optionValue (const std::vector<std::string>& args, size_t& i)
{
	// With three arguments and i at 2 there is no fourth to take. The string returned belongs to
	// args and lives as long as it does.
	if (i + 1 >= args.size ())
		throw std::invalid_argument ("option " + args[i] + " needs a value");
	return args[++i];
}

namespace {

struct ListOptions
{
	std::string bundle = defaultBundlePath ();
	// Empty means no class was asked for: the bundle's classes are listed and no instance is made.
	std::string className;
	std::string stateIn;
	bool allParameters = false;
};

ListOptions parseListOptions (const std::vector<std::string>& args)
{
	ListOptions options;
	for (size_t i = 0; i < args.size (); ++i)
	{
		const std::string& arg = args[i];
		// Steps i onto the value, so the loop's own ++i goes on to the next option and does not
		// take the value for one.
		auto value = [&] () -> const std::string& { return optionValue (args, i); };
		if (arg == "--bundle")
			options.bundle = value ();
		else if (arg == "--class")
			options.className = value ();
		else if (arg == "--state-in")
			options.stateIn = value ();
		else if (arg == "--all-parameters")
			options.allParameters = true;
		else if (arg == "--verbose")
			continue; // the log is shown (main)
		else
			throw std::invalid_argument ("unknown option '" + arg + "'");
	}
	// Tested after the loop, so the two options may come in either order.
	if (!options.stateIn.empty () && options.className.empty ())
		throw std::invalid_argument ("--state-in needs --class: a state belongs to a class");
	return options;
}

const char* busTypeName (int32 type)
{
	return type == kMain ? "main" : type == kAux ? "aux" : "?";
}

void printBuses (const host::Plugin& plugin, MediaType type, BusDirection dir, const char* label)
{
	for (const host::BusRecord& bus : plugin.buses (type, dir))
		std::printf ("    %-13s %-14s %d ch, %s%s\n", label, bus.name.c_str (), bus.channelCount,
		             busTypeName (bus.busType),
		             (bus.flags & BusInfo::kDefaultActive) ? ", active by default" : "");
}

// Makes a real instance, because buses, parameters and programs are known only to the plug-in's
// objects and not to the factory. The instance lasts until this returns.
void printClassDetail (const host::Module& module, const host::ClassRecord& cls, const ListOptions& options)
{
	// Declared before the plug-in it watches, so it is destroyed after it.
	RackArrival rack;
	host::Plugin plugin (module, cls);
	plugin.initialize ();
	if (!options.stateIn.empty ())
	{
		// The values shown are the rack's, read once it has taken the state.
		rack.watch (plugin);
		restoreStateFile (*plugin.component (), options.stateIn);
		// A rack that stays away does not end the command. The warning goes to stderr, so the
		// listing on stdout keeps its form.
		if (!rack.wait (std::chrono::seconds (15)))
			std::fprintf (stderr, "ostrel-host: warning: no rack audio unit was found: the values are the defaults\n");
	}
	std::printf ("\n%s: buses\n", cls.name.c_str ());
	printBuses (plugin, kAudio, kInput, "audio in");
	printBuses (plugin, kAudio, kOutput, "audio out");
	printBuses (plugin, kEvent, kInput, "event in");
	printBuses (plugin, kEvent, kOutput, "event out");

	const auto parameters = plugin.parameters ();
	std::printf ("\n%s: %zu parameters\n", cls.name.c_str (), parameters.size ());
	size_t hidden = 0;
	for (const host::ParameterRecord& p : parameters)
	{
		// Hidden parameters are counted and left out unless asked for; the count is printed after
		// the list so their absence is seen.
		const bool isHidden = (p.flags & ParameterInfo::kIsHidden) != 0;
		if (isHidden && !options.allParameters)
		{
			++hidden;
			continue;
		}
		// Default and current value both go through the plug-in's own text conversion, so they
		// read as its user sees them and not as numbers from 0 to 1.
		std::printf ("    %5u  %-14s default %-7s value %-7s units %-2s flags %s%s%s\n", p.id, p.title.c_str (),
		             plugin.parameterText (p.id, p.defaultNormalizedValue).c_str (),
		             plugin.parameterText (p.id, plugin.controller ()->getParamNormalized (p.id)).c_str (), p.units.c_str (),
		             (p.flags & ParameterInfo::kCanAutomate) ? "automatable" : "",
		             isHidden ? "hidden" : "", (p.flags & ParameterInfo::kIsProgramChange) ? " program-change" : "");
	}
	if (hidden > 0)
		std::printf ("    ... and %zu hidden MIDI-controller parameters (--all-parameters lists them)\n",
		             hidden);
	for (const host::ProgramListRecord& list : plugin.programLists ())
	{
		std::printf ("\n%s: program list %u \"%s\", %zu programs\n", cls.name.c_str (), list.id, list.name.c_str (),
		             list.programs.size ());
		for (size_t i = 0; i < list.programs.size (); ++i)
			std::printf ("    %5zu  %s\n", i, list.programs[i].c_str ());
	}
}

} // namespace

int listCommand (const std::vector<std::string>& args)
{
	// Parsed before the bundle is loaded, so a mistyped option fails without running plug-in code.
	const ListOptions options = parseListOptions (args);
	auto module = host::Module::load (options.bundle);
	const host::FactoryRecord factory = module->factoryInfo ();
	std::printf ("%s\n", module->path ().c_str ());
	std::printf ("vendor %s, %s, %s\n", factory.vendor.c_str (), factory.url.c_str (), factory.email.c_str ());
	for (const host::ClassRecord& cls : module->classes ())
	{
		std::printf ("\n[%d] %s\n", cls.index, cls.name.c_str ());
		std::printf ("    category       %s\n", cls.category.c_str ());
		std::printf ("    sub-categories %s\n", cls.subCategories.c_str ());
		std::printf ("    version        %s\n", cls.version.c_str ());
		std::printf ("    SDK version    %s\n", cls.sdkVersion.c_str ());
		std::printf ("    class id       %s\n", cls.cidHex ().c_str ());
	}
	// An unknown class name comes up only here, after the list that shows which names there are.
	if (!options.className.empty ())
		printClassDetail (*module, module->findClass (options.className), options);
	return 0;
}

} // namespace tool
