// A plug-in editor in an X11 window of the host's own: the host side of
// IPlugView and IPlugFrame, with the run loop the frame offers.
#pragma once

#include "host/RunLoop.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct xcb_connection_t;

namespace host {

class EditorWindow
{
public:
	/** Opens the controller's "editor" view in a new top-level window; the
	    loop's thread is the UI thread, and everything here must run on it.
	    Throws HostError when there is no display or no view. */
	EditorWindow (Steinberg::Vst::IEditController* controller, RunLoop& loop, const std::string& title);
	/** How the window comes to the view's size. */
	enum class Sizing
	{
		fromTheStart,       // made at the view's size
		afterAttaching,     // made 1 x 1, sized once the view is attached (as the SDK's validator does)
		toldBeforeGrowing,  // made 1 x 1; the view is told its size at once, the window grows after (a JUCE host)
		unsized,            // made 1 x 1 and attached; the caller sizes it (resize, tellView)
	};
	EditorWindow (Steinberg::Vst::IEditController* controller, RunLoop& loop, const std::string& title, Sizing sizing);

	/** Empty when the X display (DISPLAY) can be opened; otherwise why not,
	    naming what was tried. */
	static std::string displayProblem ();
	/** Closes the editor if it is still open. */
	~EditorWindow ();
	EditorWindow (const EditorWindow&) = delete;
	EditorWindow& operator= (const EditorWindow&) = delete;

	/** As hosts do when the user closes it: removed, then the window is destroyed at once. */
	void close ();
	bool isOpen () const { return view != nullptr; }
	/** The user asked the window manager to close the window. */
	bool closeRequested () const { return deleteRequested; }

	uint32_t windowID () const { return window; }
	/** The plug-in's view while open, for calls a host makes on its own. */
	Steinberg::IPlugView* plugView () const { return view.get (); }
	Steinberg::ViewRect size () const { return current; }
	/** As a user resizing the window: the view hears of it when the window has changed. */
	void resize (int width, int height);
	/** As a host that gives the view a size whatever its window has now
	    (onSize, constraint checked); the window hears nothing of it. */
	void tellView (int width, int height);

	/** Threads the view's resizeView requests came from, in order. */
	const std::vector<std::thread::id>& resizeRequests () const { return resizeThreads; }

private:
	class Frame;
	void handleWindowEvents ();
	void applySize (int width, int height);

	RunLoop& loop;
	xcb_connection_t* connection = nullptr;
	uint32_t window = 0;
	uint32_t deleteAtom = 0;
	Steinberg::IPtr<Steinberg::IPlugView> view;
	std::unique_ptr<Frame> frame;
	Steinberg::ViewRect current;
	bool deleteRequested = false;
	std::vector<std::thread::id> resizeThreads;
};

} // namespace host
