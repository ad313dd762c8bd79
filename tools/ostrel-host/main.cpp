// ostrel-host: loads the Ostrel bundle as a VST 3 host does and drives it.
#include "ostrel-host/Commands.h"
#include "ostrel-host/Plot.h"
#include "ostrel-host/PluginLog.h"

#include "host/Module.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// This text and the other usage texts serve both a command's --help and its bad-argument message.
// Each ends in its own newline because fputs adds none.
const char* const kListUsage = "usage: ostrel-host list [--bundle PATH] [--class NAME [--state-in FILE]] [--all-parameters]\n"
                               "                        [--verbose]\n"
                               "\n"
                               "  Prints the module's classes; with --class, that class's buses and\n"
                               "  parameters with their defaults and values (hidden ones summarised unless\n"
                               "  --all-parameters); with --state-in, the values once the state is restored.\n";
const char* const kModuleInfoUsage = "usage: ostrel-host moduleinfo [--bundle PATH] [--out FILE] [--verbose]\n"
                                     "\n"
                                     "  Writes the module's moduleinfo.json (its factory and classes, as hosts of\n"
                                     "  SDK 3.7.5 and later read them from Contents/Resources) to FILE or stdout.\n";
const char* const kRenderUsage =
    "usage: ostrel-host render [--bundle PATH] [--class NAME] [--midi FILE.mid] [--input AUDIO]\n"
    "                          [--out FILE.wav] [--rate HZ] [--block FRAMES] [--tempo BPM]\n"
    "                          [--tail SECONDS] [--param ID=PERCENT]... [--state-in FILE]\n"
    "                          [--state-out FILE] [--plot FILE.png] [--quiet] [--verbose]\n"
    "\n"
    "  Plays MIDI (the built-in demo without --midi) through a class, or an audio\n"
    "  file through an effect class, into 32-bit float WAV files (one per output\n"
    "  bus for the eight-bus classes), and prints a summary. Outputs are written\n"
    "  whole or not at all. The MIDI the rack emits is counted, with the first\n"
    "  few events (all of them with --verbose; none with --quiet).\n";
const char* const kEditUsage = "usage: ostrel-host edit [--bundle PATH] [--class NAME] [--seconds N] [--verbose]\n"
                               "\n"
                               "  Opens a class's editor in a window on the X display (DISPLAY) and prints\n"
                               "  the parameter edits made in it, until the window is closed (or N seconds\n"
                               "  have passed).\n";

const char* const kMeasureUsage =
    "usage: ostrel-host measure [--bundle PATH] [--class NAME] [--instances N] [--block FRAMES]\n"
    "                           [--rate HZ] [--seconds S] [--editors] [--hold SECONDS] [--verbose]\n"
    "\n"
    "  Creates N instances of a class (16 by default) as a host opens a project,\n"
    "  and prints the time until every rack is wired, each render call's time\n"
    "  (every instance in turn per block, for S seconds, 5 by default), and the\n"
    "  process's memory before, with the instances and, with --editors, with\n"
    "  every editor open. --hold keeps everything open that long afterwards,\n"
    "  for measuring other processes. Exits 1 when a rack did not come.\n";

// What this build leaves out (macOS: no cairo for plots, no X11 for the editor's window).
const char* const kNoPlot = "  --plot is not available in this build (it draws with cairo, which macOS builds do not use).\n";
// Takes the place of the whole edit usage, whereas kNoPlot is only appended to the render usage,
// since render still works without plots.
const char* const kNoEdit = "ostrel-host edit is not available in this build (its window is an X11 window, which macOS\n"
                            "builds do not have): open the editor in a host.\n";

// Writes one command's help to `out`, fitted to what this build can do. A name without a branch
// here prints nothing and raises no error.
void printCommandUsage (FILE* out, const std::string& command)
{
	if (command == "list")
		std::fputs (kListUsage, out);
	else if (command == "moduleinfo")
		std::fputs (kModuleInfoUsage, out);
	else if (command == "measure")
		std::fputs (kMeasureUsage, out);
	else if (command == "render")
	{
		std::fputs (kRenderUsage, out);
		if (!tool::canPlot ())
			std::fputs (kNoPlot, out);
	}
	else if (command == "edit")
		std::fputs (tool::canEdit () ? kEditUsage : kNoEdit, out);
}

// The order here is the order of the general help. A new command needs three matching entries:
// this list, a branch in printCommandUsage and a branch in main. If it is listed but not
// dispatched, it is reported as unknown; if dispatched but not listed, main's --help check skips
// it.
const char* const kCommands[] = {"list", "render", "edit", "measure", "moduleinfo"};

void printUsage (FILE* out)
{
	for (const char* command : kCommands)
	{
		printCommandUsage (out, command);
		std::fputs ("\n", out);
	}
	// The string returned by defaultBundlePath is a temporary that lives until this call ends, so
	// its c_str stays valid while it is printed.
	std::fprintf (out,
	              "  --bundle PATH   the .vst3 bundle (default: %s)\n"
	              "  --verbose       %s\n",
	              tool::defaultBundlePath ().c_str (), tool::PluginLog::verboseMeaning ());
}

bool isCommand (const std::string& command)
{
	// Comparing with a std::string compares the text; two plain char pointers would compare
	// addresses.
	return std::find (std::begin (kCommands), std::end (kCommands), command) != std::end (kCommands);
}

} // namespace

// Handles help first, then dispatches to one command and turns its result or exception into the
// exit status: 2 for wrong usage, 1 for any other std::exception, otherwise what the command
// returned.
int main (int argc, char** argv)
{
	// For `ostrel-host render --rate 48000` this holds render, --rate and 48000; once the name is
	// erased below, the command receives only the last two.
	std::vector<std::string> args (argv + 1, argv + argc);
	if (args.empty () || args[0] == "-h" || args[0] == "--help" || args[0] == "help")
	{
		// Help that was asked for goes to stdout with status 0; a bare call is a usage error, so
		// the same text goes to stderr with status 2.
		printUsage (args.empty () ? stderr : stdout);
		return args.empty () ? 2 : 0;
	}
	const std::string command = args[0];
	args.erase (args.begin ());
	const bool known = isCommand (command);
	// Looks at every argument before anything is run, so `render --midi a.mid --help` prints help
	// and plays nothing. An unknown command with --help falls through to the error below.
	if (known && std::find_if (args.begin (), args.end (), [] (const std::string& a) { return a == "--help" || a == "-h"; }) != args.end ())
	{
		printCommandUsage (stdout, command);
		return 0;
	}
	// The plug-in's log lines only when asked for: the tool's own output stands alone.
	const bool verbose = std::find (args.begin (), args.end (), "--verbose") != args.end ();
	// Declared outside the try block so that it outlives the command and is still there while the
	// handlers print. --verbose stays in args, so the commands receive it too.
	tool::PluginLog pluginLog (verbose);
	try
	{
		if (command == "list")
			return tool::listCommand (args);
		if (command == "render")
			return tool::renderCommand (args);
		if (command == "edit")
			return tool::editCommand (args);
		if (command == "moduleinfo")
			return tool::moduleInfoCommand (args);
		if (command == "measure")
			return tool::measureCommand (args);
		// Reached only when no name matched, since each branch above returns.
		std::fprintf (stderr, "ostrel-host: unknown command '%s'\n", command.c_str ());
		printUsage (stderr);
		return 2;
	}
	catch (const std::invalid_argument& e)
	{
		// This handler has to precede the std::exception one, which is a base of invalid_argument
		// and would otherwise catch it, giving status 1 and no usage text.
		std::fprintf (stderr, "ostrel-host: %s\n", e.what ());
		printCommandUsage (stderr, command);
		return 2;
	}
	catch (const std::exception& e)
	{
		// The arguments were not the problem here, so only the message is printed, without the
		// usage.
		std::fprintf (stderr, "ostrel-host: %s\n", e.what ());
		return 1;
	}
}
