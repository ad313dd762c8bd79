/*
 * Gives each controller a window on one shared run loop, refusing at once when there is no
 * display.
 */
#include "ostrel-host/Editors.h"

#include "host/EditorWindow.h"
#include "host/Module.h"
#include "host/RunLoop.h"

namespace tool {

struct OpenEditors::Windows
{
	// Declared before the windows because they are built on it: members are destroyed in reverse
	// order, so the loop goes last.
	host::RunLoop loop;
	std::vector<std::unique_ptr<host::EditorWindow>> open;
};

OpenEditors::OpenEditors (const std::vector<Steinberg::Vst::IEditController*>& controllers)
    : windows (std::make_unique<Windows> ())
{
	if (const std::string problem = host::EditorWindow::displayProblem (); !problem.empty ())
		throw host::HostError (problem);
	for (Steinberg::Vst::IEditController* controller : controllers)
		windows->open.push_back (std::make_unique<host::EditorWindow> (controller, windows->loop, "ostrel-host measure"));
}

OpenEditors::~OpenEditors ()
{
	for (auto& window : windows->open)
		window->close ();
}

void OpenEditors::settle (std::chrono::milliseconds time)
{
	windows->loop.runFor (time);
}

} // namespace tool
