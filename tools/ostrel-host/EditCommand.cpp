// ostrel-host edit: a class's editor in a window, for a user to play with.
#include "ostrel-host/Commands.h"

#include "host/ComponentHandler.h"
#include "host/EditorWindow.h"
#include "host/Module.h"
#include "host/Plugin.h"
#include "host/RunLoop.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace tool {

bool canEdit ()
{
	return true;
}

int editCommand (const std::vector<std::string>& args)
{
	std::string bundle = defaultBundlePath ();
	std::string className = "Ostrel";
	// Zero means no time limit. The option itself starts at 0.001, so zero is only ever the
	// default.
	double seconds = 0;
	for (size_t i = 0; i < args.size (); ++i)
	{
		const std::string& arg = args[i];
		if (arg == "--bundle")
			bundle = optionValue (args, i);
		else if (arg == "--class")
			className = optionValue (args, i);
		else if (arg == "--seconds")
			seconds = number (arg, optionValue (args, i), 0.001, 1e6);
		else if (arg == "--verbose")
			continue; // the log is shown (main)
		else
			throw std::invalid_argument ("unknown option '" + arg + "'");
	}

	// Before anything is made: without a display there is nothing to show.
	if (const std::string problem = host::EditorWindow::displayProblem (); !problem.empty ())
		throw host::HostError (problem);
	// Declared before the plug-in, so it is destroyed after it: the plug-in's code must stay
	// loaded until its objects are gone.
	auto module = host::Module::load (bundle);
	const host::ClassRecord cls = module->findClass (className);
	host::Plugin plugin (*module, cls);
	plugin.initialize ();
	// Reference counted, so it is not deleted: the reference taken here is given back by release()
	// at the end.
	auto* handler = new host::ComponentHandler;
	plugin.controller ()->setComponentHandler (handler);

	const std::vector<host::ParameterRecord> parameters = plugin.parameters ();
	// An id that is not among the parameters is shown as its number.
	auto title = [&] (Steinberg::Vst::ParamID id) {
		for (const auto& parameter : parameters)
			if (parameter.id == id)
				return parameter.title;
		return std::to_string (id);
	};

	// The window is built on this loop, so the loop must outlive it. The inner block closes the
	// window while the controller still has its handler.
	host::RunLoop loop;
	{
		host::EditorWindow window (plugin.controller (), loop, "ostrel-host: " + cls.name);
		std::printf ("editing '%s' in window 0x%x; close the window%s to quit\n", cls.name.c_str (), window.windowID (),
		             seconds > 0 ? " or wait" : "");
		std::fflush (stdout);
		// How many edits have been printed. If three were there last time and five now, only
		// indexes 3 and 4 are printed, which relies on the list growing at its end.
		size_t printed = 0;
		// With no time limit this is already past, which is why the loop tests seconds first.
		const auto end = std::chrono::steady_clock::now () + std::chrono::duration<double> (seconds);
		while (!window.closeRequested () && (seconds <= 0 || std::chrono::steady_clock::now () < end))
		{
			loop.runOnce (std::chrono::milliseconds (50));
			const auto edits = handler->edits ();
			for (; printed < edits.size (); ++printed)
				if (edits[printed].kind == host::Edit::perform)
					std::printf ("%s = %s\n", title (edits[printed].id).c_str (),
					             plugin.parameterText (edits[printed].id, edits[printed].value).c_str ());
			std::fflush (stdout);
		}
	}
	// The controller lets go of the handler before the last reference held here is dropped.
	plugin.controller ()->setComponentHandler (nullptr);
	handler->release ();
	return 0;
}

} // namespace tool
