// ostrel-host: loads the Ostrel bundle as a VST 3 host does and drives it.
#include "ostrel-host/Commands.h"

#include "host/Module.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void printUsage (FILE* out)
{
	std::fprintf (out,
	              "usage: ostrel-host list [--bundle PATH] [--class NAME] [--all-parameters]\n"
	              "       ostrel-host render [--bundle PATH] [--class NAME] [--midi FILE.mid] [--input AUDIO]\n"
	              "                          [--out FILE.wav] [--rate HZ] [--block FRAMES] [--tempo BPM]\n"
	              "                          [--tail SECONDS] [--param ID=PERCENT]... [--state-in FILE]\n"
	              "                          [--state-out FILE] [--plot FILE.png] [--quiet]\n"
	              "       ostrel-host edit [--bundle PATH] [--class NAME] [--seconds N]\n"
	              "\n"
	              "  list     print the module's classes; with --class, that class's buses and\n"
	              "           parameters (hidden ones summarised unless --all-parameters)\n"
	              "  render   play MIDI (the built-in demo without --midi) through a class, or an\n"
	              "           audio file through an effect class, into 32-bit float WAV files\n"
	              "           (one per output bus for the eight-bus classes); prints the MIDI the\n"
	              "           rack emitted and a summary\n"
	              "  edit     open a class's editor in a window on the X display (DISPLAY) and\n"
	              "           print the parameter edits made in it, until the window is closed\n"
	              "           (or N seconds have passed)\n"
	              "\n"
	              "  --bundle PATH   the .vst3 bundle (default: %s)\n",
	              tool::defaultBundlePath ().c_str ());
}

} // namespace

int main (int argc, char** argv)
{
	std::vector<std::string> args (argv + 1, argv + argc);
	if (args.empty () || args[0] == "-h" || args[0] == "--help" || args[0] == "help")
	{
		printUsage (args.empty () ? stderr : stdout);
		return args.empty () ? 2 : 0;
	}
	const std::string command = args[0];
	args.erase (args.begin ());
	try
	{
		if (command == "list")
			return tool::listCommand (args);
		if (command == "render")
			return tool::renderCommand (args);
		if (command == "edit")
			return tool::editCommand (args);
		std::fprintf (stderr, "ostrel-host: unknown command '%s'\n", command.c_str ());
		printUsage (stderr);
		return 2;
	}
	catch (const std::invalid_argument& e)
	{
		std::fprintf (stderr, "ostrel-host: %s\n", e.what ());
		printUsage (stderr);
		return 2;
	}
	catch (const std::exception& e)
	{
		std::fprintf (stderr, "ostrel-host: %s\n", e.what ());
		return 1;
	}
}
