/*
 * Opens an X11 window through xcb, embeds a plug-in's editor view in it and keeps the two sizes in
 * step. A resize request from the view goes through Frame to the X window only; the server's
 * ConfigureNotify then comes back through the run loop to handleWindowEvents and applySize, which
 * tells the view. `current` holds the last size agreed with the view and decides whether a
 * notification is news. The window exists before the view is attached and outlives the view's
 * removal.
 */
#include "host/EditorWindow.h"

#include "host/Module.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace host {

using namespace Steinberg;

/** The frame a view is given: resize requests, and the run loop on request. */
class EditorWindow::Frame : public IPlugFrame
{
public:
	explicit Frame (EditorWindow& owner) : owner (owner) {}
	virtual ~Frame () = default;

	tresult PLUGIN_API resizeView (IPlugView* requester, ViewRect* newSize) SMTG_OVERRIDE
	{
		// Recorded ahead of the checks, so that refused requests are counted too.
		owner.resizeThreads.push_back (std::this_thread::get_id ());
		// Hosts crash or misbehave on resize requests from any other thread.
		if (std::this_thread::get_id () != owner.loop.uiThread ())
			return kResultFalse;
		// Once close () has dropped the view, no requester matches any more.
		if (!requester || requester != owner.view.get () || !newSize)
			return kInvalidArgument;
		// Changes the X window alone; the view gets its onSize later, when the ConfigureNotify is
		// handled.
		owner.resize (newSize->getWidth (), newSize->getHeight ());
		return kResultTrue;
	}

	tresult PLUGIN_API queryInterface (const TUID iid, void** obj) SMTG_OVERRIDE
	{
		if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
		{
			addRef ();
			*obj = static_cast<IPlugFrame*> (this);
			return kResultOk;
		}
		if (owner.loop.hiddenFromViews ())
		{
			*obj = nullptr;
			return kNoInterface;
		}
		// A view finds the run loop by querying its frame, so other interfaces are passed on to
		// the loop.
		return owner.loop.queryInterface (iid, obj);
	}
	uint32 PLUGIN_API addRef () SMTG_OVERRIDE { return refs.add (); }
	uint32 PLUGIN_API release () SMTG_OVERRIDE { return refs.remove (); }

private:
	EditorWindow& owner;
	HostOwnedRefCount refs;
};

namespace {

// Blocks for the server's reply. The 0 asks the server to create a missing atom; a failed request
// gives XCB_ATOM_NONE.
uint32_t internAtom (xcb_connection_t* connection, const char* name)
{
	xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply (
	    connection, xcb_intern_atom (connection, 0, static_cast<uint16_t> (std::strlen (name)), name), nullptr);
	const uint32_t atom = reply ? reply->atom : XCB_ATOM_NONE;
	std::free (reply);
	return atom;
}

} // namespace

// Tries a connection of its own and closes it again; an empty answer means the display could be
// opened.
std::string EditorWindow::displayProblem ()
{
	const char* display = std::getenv ("DISPLAY");
	if (!display || !*display)
		return "cannot open the X display: DISPLAY is not set";
	xcb_connection_t* probe = xcb_connect (nullptr, nullptr);
	// xcb_connect reports failure through the connection's error state, not by null, and even a
	// failed connection has to be disconnected.
	const bool failed = !probe || xcb_connection_has_error (probe);
	if (probe)
		xcb_disconnect (probe);
	return failed ? std::string ("cannot open the X display '") + display + "'" : std::string ();
}

EditorWindow::EditorWindow (Vst::IEditController* controller, RunLoop& loop, const std::string& title)
: EditorWindow (controller, loop, title, Sizing::fromTheStart)
{
}

EditorWindow::EditorWindow (Vst::IEditController* controller, RunLoop& loop, const std::string& title, Sizing sizing)
: loop (loop)
{
	if (!controller)
		throw HostError ("no edit controller");
	view = owned (controller->createView (Vst::ViewType::kEditor));
	if (!view)
		throw HostError ("the plug-in has no editor");
	if (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
		throw HostError ("the plug-in's editor does not embed in X11 windows");
	connection = xcb_connect (nullptr, nullptr);
	if (!connection || xcb_connection_has_error (connection))
	{
		if (connection)
			xcb_disconnect (connection);
		const std::string problem = displayProblem ();
		throw HostError (problem.empty () ? "cannot connect to the X display '" + std::string (std::getenv ("DISPLAY")) + "'" : problem);
	}
	// A view that reports no usable size starts at 640 x 480.
	if (view->getSize (&current) != kResultTrue || current.getWidth () <= 0 || current.getHeight () <= 0)
		current = ViewRect (0, 0, 640, 480);

	xcb_screen_t* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
	window = xcb_generate_id (connection);
	// The values must follow the bit order of the mask flags: back pixel, then event mask. Without
	// the structure events, size changes would never reach applySize.
	const uint32_t values[] = {0xd8d8d8, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
	// The other sizings attach the view to a 1 x 1 window and grow it afterwards.
	const bool sizeLater = sizing != Sizing::fromTheStart;
	xcb_create_window (connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0,
	                   static_cast<uint16_t> (sizeLater ? 1 : current.getWidth ()), static_cast<uint16_t> (sizeLater ? 1 : current.getHeight ()), 0,
	                   XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
	xcb_change_property (connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
	                     static_cast<uint32_t> (title.size ()), title.data ());
	const uint32_t protocols = internAtom (connection, "WM_PROTOCOLS");
	deleteAtom = internAtom (connection, "WM_DELETE_WINDOW");
	// Announcing WM_DELETE_WINDOW makes a window manager send a client message when the user
	// closes the window, rather than cut the connection.
	xcb_change_property (connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteAtom);
	xcb_map_window (connection, window);
	// Sends the buffered requests, so the server knows the window before the view is given its id.
	xcb_flush (connection);
	loop.watch (xcb_get_file_descriptor (connection), [this] { handleWindowEvents (); });

	frame = std::make_unique<Frame> (*this);
	// Set before attaching, so the view can already reach the run loop and ask for a size from
	// within attached ().
	view->setFrame (frame.get ());
	if (view->attached (reinterpret_cast<void*> (static_cast<uintptr_t> (window)), kPlatformTypeX11EmbedWindowID) !=
	    kResultOk)
	{
		// A constructor that throws runs no destructor; without this the loop would keep a
		// callback to a dead object.
		close ();
		throw HostError ("the plug-in's editor refused the window");
	}
	// The view hears its full size while the X window is still 1 x 1. tellView may adjust
	// `current`, and the growth below uses the adjusted size.
	if (sizing == Sizing::toldBeforeGrowing)
		tellView (current.getWidth (), current.getHeight ());
	if (sizing == Sizing::afterAttaching || sizing == Sizing::toldBeforeGrowing)
		resize (current.getWidth (), current.getHeight ());
}

EditorWindow::~EditorWindow ()
{
	close ();
}

// Can run twice, as after an explicit call and then the destructor: both halves null what they
// have released. The view goes first, while its parent window still exists.
void EditorWindow::close ()
{
	if (view)
	{
		view->removed ();
		view->setFrame (nullptr);
		view = nullptr;
	}
	if (connection)
	{
		// Must come before the disconnect, as the descriptor is read from the live connection and
		// closed with it.
		loop.unwatch (xcb_get_file_descriptor (connection));
		xcb_destroy_window (connection, window);
		xcb_flush (connection);
		xcb_disconnect (connection);
		connection = nullptr;
	}
}

// Only asks the server and leaves `current` alone; applySize updates that once the change is
// reported.
void EditorWindow::resize (int width, int height)
{
	if (!connection || width <= 0 || height <= 0)
		return;
	const uint32_t values[] = {static_cast<uint32_t> (width), static_cast<uint32_t> (height)};
	xcb_configure_window (connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
	xcb_flush (connection);
}

// Goes straight to the view without touching the X window. checkSizeConstraint may alter `wanted`,
// and the altered size is what counts.
void EditorWindow::tellView (int width, int height)
{
	ViewRect wanted (0, 0, width, height);
	if (view && view->checkSizeConstraint (&wanted) == kResultTrue)
	{
		current = wanted;
		view->onSize (&current);
	}
}

void EditorWindow::applySize (int width, int height)
{
	// Also ends the echo of a refusal: from 640 x 480, a refused 100 x 80 makes the window return
	// to 640 x 480, and that notification stops here.
	if (!view || (width == current.getWidth () && height == current.getHeight ()))
		return;
	ViewRect wanted (0, 0, width, height);
	if (view->checkSizeConstraint (&wanted) != kResultTrue)
	{
		// Refused: back to the last size the view accepted.
		resize (current.getWidth (), current.getHeight ());
		return;
	}
	current = wanted;
	view->onSize (&current);
}

void EditorWindow::handleWindowEvents ()
{
	// Drains all queued events in one call; close () nulls the connection, which ends the loop.
	while (connection)
	{
		xcb_generic_event_t* event = xcb_poll_for_event (connection);
		if (!event)
			break;
		// The top bit marks events sent by another client, such as a window manager's
		// ConfigureNotify; masking it off handles both kinds alike.
		switch (event->response_type & 0x7f)
		{
		case XCB_CONFIGURE_NOTIFY:
		{
			auto* configure = reinterpret_cast<xcb_configure_notify_event_t*> (event);
			if (configure->window == window)
				applySize (configure->width, configure->height);
			break;
		}
		case XCB_CLIENT_MESSAGE:
		{
			auto* message = reinterpret_cast<xcb_client_message_event_t*> (event);
			// Sets a flag only; the window stays open until close () or the destructor runs.
			if (message->window == window && message->data.data32[0] == deleteAtom)
				deleteRequested = true;
			break;
		}
		default:
			break;
		}
		std::free (event);
	}
}

} // namespace host
