// X11 behind the views: one connection of the platform's own (xcb never ends
// the process on an error; errors arrive as events and are logged), a child
// window per view, drawing with cairo, events dispatched on the main run loop.
// The display is opened by the first host window only: view trees that never
// reach one (a rack's view built ahead, a test host's views) never touch X.
#include "WindowSystem.h"

#include "MainRunLoop.h"

#include "OstrelPlatform/Foundation/NSLog.h"

#include <cairo-xcb.h>
#include <cairo.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace platform {

struct ViewWindow
{
	xcb_window_t id = XCB_NONE;
	bool hostOwned = false; // the host's window: never configured or destroyed by us
	bool gone = false;      // destroyed under us (with a host window that vanished)
	bool underHost = false; // in a host window's tree, mapped
	bool dirty = false;
	xcb_visualtype_t* visual = nullptr; // what cairo draws with: the host window's, which ours copy
};

namespace {

constexpr uint32_t kViewEvents = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                 XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION |
                                 XCB_EVENT_MASK_STRUCTURE_NOTIFY;

thread_local NSGraphicsContext* drawingContext = nullptr;

class Display
{
public:
	/** The shared connection, or null when no display can be opened (logged once). */
	static Display* get ()
	{
		static Display* display = open ();
		return display && !display->broken ? display : nullptr;
	}

	xcb_connection_t* connection;
	xcb_screen_t* screen;
	std::unordered_map<xcb_window_t, NSView*> views;
	bool displayScheduled = false;
	bool broken = false;

	xcb_visualtype_t* visualOf (xcb_window_t window)
	{
		xcb_visualid_t id = screen->root_visual;
		if (auto* attributes = xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, window),
		                                                        nullptr))
		{
			id = attributes->visual;
			std::free (attributes);
		}
		for (auto depths = xcb_screen_allowed_depths_iterator (screen); depths.rem; xcb_depth_next (&depths))
			for (auto visuals = xcb_depth_visuals_iterator (depths.data); visuals.rem; xcb_visualtype_next (&visuals))
				if (visuals.data->visual_id == id)
					return visuals.data;
		return nullptr;
	}

	void pump ();
	void displayDirtyViews ();
	void scheduleDisplay ();

private:
	Display (xcb_connection_t* c, xcb_screen_t* s) : connection (c), screen (s) {}

	static Display* open ()
	{
		int screenNumber = 0;
		xcb_connection_t* c = xcb_connect (nullptr, &screenNumber);
		if (!c || xcb_connection_has_error (c))
		{
			const char* name = std::getenv ("DISPLAY");
			NSLog ("X11: cannot open the display \"%s\"; views stay off screen", name ? name : "");
			if (c)
				xcb_disconnect (c);
			return nullptr;
		}
		auto screens = xcb_setup_roots_iterator (xcb_get_setup (c));
		for (int i = 0; i < screenNumber && screens.rem; ++i)
			xcb_screen_next (&screens);
		auto* display = new Display (c, screens.data);
		const int fd = xcb_get_file_descriptor (c);
		mainRunLoop ().addSource (fd, [display] { display->pump (); });
		return display;
	}

	void logError (const xcb_generic_error_t* error)
	{
		// A window that vanished (a host destroying its window) must not end the process.
		NSLog ("X11: error %u on resource 0x%x (request %u.%u); ignored", unsigned (error->error_code),
		       unsigned (error->resource_id), unsigned (error->major_code), unsigned (error->minor_code));
	}

	NSView* viewFor (xcb_window_t window)
	{
		auto it = views.find (window);
		return it == views.end () ? nullptr : it->second;
	}

	void dispatch (xcb_generic_event_t* event);
};

ViewWindow* windowOf (const NSView* view)
{
	return WindowSystem::windowOf (view);
}

bool live (const ViewWindow* window)
{
	return window && window->id != XCB_NONE && !window->gone;
}

void markUnderHost (NSView* view, bool underHost)
{
	ViewWindow* window = windowOf (view);
	if (!window || window->underHost == underHost)
		return;
	window->underHost = underHost;
	for (const auto& child : WindowSystem::childrenOf (view))
		markUnderHost (child.get (), underHost);
	view->viewDidMoveToWindow ();
	if (underHost)
		view->setNeedsDisplay (true);
}

uint32_t extent (double value)
{
	return static_cast<uint32_t> (std::clamp (value, 1.0, 32767.0));
}

int16_t position (double value)
{
	return static_cast<int16_t> (std::clamp (value, -32768.0, 32767.0));
}

/** Makes windows for `view` and everything under it, as children of
    `parent`, with the parent's visual. */
void realize (Display& display, NSView* view, xcb_window_t parent, xcb_visualtype_t* visual)
{
	ViewWindow*& window = WindowSystem::windowOf (view);
	const CGRect frame = view->frame ();
	if (!window)
		window = new ViewWindow;
	if (live (window))
	{
		xcb_reparent_window (display.connection, window->id, parent, position (frame.origin.x), position (frame.origin.y));
	}
	else
	{
		window->id = xcb_generate_id (display.connection);
		window->gone = false;
		// Parent-relative background: a view that draws nothing shows what is behind it.
		const uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, kViewEvents};
		xcb_create_window (display.connection, XCB_COPY_FROM_PARENT, window->id, parent, position (frame.origin.x),
		                   position (frame.origin.y), extent (frame.size.width), extent (frame.size.height), 0,
		                   XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK,
		                   values);
		display.views[window->id] = view;
	}
	window->visual = visual;
	for (const auto& child : WindowSystem::childrenOf (view))
		realize (display, child.get (), window->id, visual);
	xcb_map_window (display.connection, window->id);
}

} // namespace

void Display::pump ()
{
	std::lock_guard<std::recursive_mutex> lock (WindowSystem::viewsMutex ());
	if (broken)
		return;
	while (xcb_generic_event_t* event = xcb_poll_for_event (connection))
	{
		dispatch (event);
		std::free (event);
	}
	if (xcb_connection_has_error (connection))
	{
		NSLog ("X11: the connection to the display broke; views stay off screen");
		broken = true;
		mainRunLoop ().removeSource (xcb_get_file_descriptor (connection));
		return;
	}
	displayDirtyViews ();
	xcb_flush (connection);
}

void Display::dispatch (xcb_generic_event_t* event)
{
	switch (event->response_type & 0x7f)
	{
	case 0:
		logError (reinterpret_cast<xcb_generic_error_t*> (event));
		break;
	case XCB_EXPOSE:
		if (NSView* view = viewFor (reinterpret_cast<xcb_expose_event_t*> (event)->window))
			if (ViewWindow* window = windowOf (view))
				window->dirty = true;
		break;
	case XCB_BUTTON_PRESS:
	case XCB_BUTTON_RELEASE:
	case XCB_MOTION_NOTIFY:
	{
		// Press, release and motion share their layout.
		auto* button = reinterpret_cast<xcb_button_press_event_t*> (event);
		NSView* view = viewFor (button->event);
		if (!view || !view->tryRetain ())
			break;
		StrongRef<NSView> keep = StrongRef<NSView>::adopt (view);
		const NSEvent mouse (CGPoint {double (button->event_x), double (button->event_y)}, 1);
		const uint8_t type = event->response_type & 0x7f;
		if (type == XCB_MOTION_NOTIFY)
		{
			if (button->state & XCB_BUTTON_MASK_1)
				view->mouseDragged (mouse);
		}
		else if (button->detail == 1)
		{
			if (type == XCB_BUTTON_PRESS)
				view->mouseDown (mouse);
			else
				view->mouseUp (mouse);
		}
		break;
	}
	case XCB_CONFIGURE_NOTIFY:
	{
		auto* configure = reinterpret_cast<xcb_configure_notify_event_t*> (event);
		if (configure->event != configure->window)
			break;
		// Only the host's windows change size under us; ours follow their
		// views. The notice may be older than the size the host has made
		// since: its view takes the size the window has now.
		if (auto* host = dynamic_cast<NSHostWindowView*> (viewFor (configure->window)))
			WindowSystem::hostWindowFrame (host);
		break;
	}
	case XCB_DESTROY_NOTIFY:
	{
		auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*> (event);
		if (destroyed->event != destroyed->window)
			break;
		if (NSView* view = viewFor (destroyed->window))
		{
			views.erase (destroyed->window);
			if (ViewWindow* window = windowOf (view))
			{
				window->gone = true;
				markUnderHost (view, false);
			}
		}
		break;
	}
	default:
		break;
	}
}

void Display::displayDirtyViews ()
{
	displayScheduled = false;
	std::vector<StrongRef<NSView>> dirty;
	for (const auto& [id, view] : views)
	{
		ViewWindow* window = windowOf (view);
		if (window->dirty && window->underHost && !window->gone && !window->hostOwned && view->tryRetain ())
			dirty.push_back (StrongRef<NSView>::adopt (view));
		window->dirty = false;
	}
	for (const auto& view : dirty)
	{
		ViewWindow* window = windowOf (view.get ());
		xcb_visualtype_t* visual = window->visual;
		if (!visual)
			continue;
		const CGRect bounds = view->bounds ();
		cairo_surface_t* surface = cairo_xcb_surface_create (connection, window->id, visual, int (extent (bounds.size.width)),
		                                                     int (extent (bounds.size.height)));
		cairo_t* cairo = cairo_create (surface);
		// Drawn off screen first, so a redraw never shows half a frame.
		cairo_push_group (cairo);
		NSGraphicsContext context;
		WindowSystem::setContext (context, cairo);
		NSGraphicsContext* previous = std::exchange (drawingContext, &context);
		xcb_clear_area (connection, 0, window->id, 0, 0, 0, 0);
		view->drawRect (bounds);
		drawingContext = previous;
		cairo_pop_group_to_source (cairo);
		cairo_paint (cairo);
		cairo_destroy (cairo);
		cairo_surface_finish (surface);
		cairo_surface_destroy (surface);
	}
}

void Display::scheduleDisplay ()
{
	if (displayScheduled)
		return;
	displayScheduled = true;
	mainRunLoop ().post ([this] { pump (); });
}

std::recursive_mutex& WindowSystem::viewsMutex ()
{
	// Never destroyed: the main queue's timers take it, and may run while the process exits.
	static std::recursive_mutex& mutex = *new std::recursive_mutex;
	return mutex;
}

void WindowSystem::adoptHostWindow (NSHostWindowView* view)
{
	// Opened outside the views' lock: opening may register with a host's run loop.
	Display* display = Display::get ();
	if (!display)
		return;
	std::lock_guard<std::recursive_mutex> lock (viewsMutex ());
	const auto id = static_cast<xcb_window_t> (view->windowID ());
	xcb_generic_error_t* error = nullptr;
	xcb_get_geometry_reply_t* geometry =
	    xcb_get_geometry_reply (display->connection, xcb_get_geometry (display->connection, id), &error);
	if (!geometry)
	{
		NSLog ("X11: the host's window 0x%x is not there (error %d); the editor stays off screen", unsigned (id),
		       error ? int (error->error_code) : -1);
		std::free (error);
		return;
	}
	setFrameFromWindow (view, CGRectMake (0, 0, geometry->width, geometry->height));
	std::free (geometry);
	// Window ids come back: a host's new window may have the id of one it
	// destroyed (a new connection of the host's gets the id range of a closed
	// one). The old window's end is queued before this reply: handled first,
	// it cannot be taken for the new window's.
	display->pump ();
	ViewWindow*& window = windowOf (view);
	window = new ViewWindow;
	window->id = id;
	window->hostOwned = true;
	window->underHost = true;
	window->visual = display->visualOf (id);
	display->views[id] = view;
	// Our own selection on the host's window: it tells us of its size and its end.
	const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
	xcb_change_window_attributes (display->connection, id, XCB_CW_EVENT_MASK, &events);
	xcb_flush (display->connection);
}

void WindowSystem::viewAdded (NSView* parent, NSView* child)
{
	std::lock_guard<std::recursive_mutex> lock (viewsMutex ());
	ViewWindow* parentWindow = windowOf (parent);
	if (!live (parentWindow) || !parentWindow->underHost)
		return;
	Display* display = Display::get ();
	if (!display)
		return;
	realize (*display, child, parentWindow->id, parentWindow->visual);
	markUnderHost (child, true);
	xcb_flush (display->connection);
}

void WindowSystem::viewRemoved (NSView* child)
{
	std::lock_guard<std::recursive_mutex> lock (viewsMutex ());
	ViewWindow* window = windowOf (child);
	if (!live (window))
		return;
	Display* display = Display::get ();
	if (!display)
		return;
	// Kept, hidden, under the root: the view may come back, and the host may
	// destroy its window at once.
	xcb_unmap_window (display->connection, window->id);
	const CGRect frame = child->frame ();
	xcb_reparent_window (display->connection, window->id, display->screen->root, position (frame.origin.x),
	                     position (frame.origin.y));
	// A round trip: the server must have moved our window before the host,
	// on a connection of its own, destroys its window.
	std::free (xcb_get_input_focus_reply (display->connection, xcb_get_input_focus (display->connection), nullptr));
	markUnderHost (child, false);
}

void WindowSystem::frameChanged (NSView* view)
{
	std::lock_guard<std::recursive_mutex> lock (viewsMutex ());
	ViewWindow* window = windowOf (view);
	if (!live (window) || window->hostOwned)
		return;
	Display* display = Display::get ();
	if (!display)
		return;
	const CGRect frame = view->frame ();
	const uint32_t values[] = {uint32_t (position (frame.origin.x)), uint32_t (position (frame.origin.y)),
	                           extent (frame.size.width), extent (frame.size.height)};
	xcb_configure_window (display->connection, window->id,
	                      XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
	                          XCB_CONFIG_WINDOW_HEIGHT,
	                      values);
	xcb_flush (display->connection);
	if (window->underHost)
		view->setNeedsDisplay (true);
}

void WindowSystem::subviewWillResize (NSView* parent)
{
	// Two sources of size, the host's call and the window's notice, must
	// not both resize the subviews: the window's size wins, read now.
	if (auto* host = dynamic_cast<NSHostWindowView*> (parent))
		hostWindowFrame (host);
}

CGRect WindowSystem::hostWindowFrame (NSHostWindowView* view)
{
	std::lock_guard<std::recursive_mutex> lock (viewsMutex ());
	ViewWindow* window = windowOf (view);
	Display* display = live (window) && window->hostOwned ? Display::get () : nullptr;
	xcb_get_geometry_reply_t* geometry =
	    display ? xcb_get_geometry_reply (display->connection, xcb_get_geometry (display->connection, window->id), nullptr) : nullptr;
	if (geometry)
	{
		const CGSize size = view->NSView::frame ().size;
		if (size.width != geometry->width || size.height != geometry->height)
			setFrameFromWindow (view, CGRectMake (0, 0, geometry->width, geometry->height));
		std::free (geometry);
	}
	return view->NSView::frame ();
}

namespace {

/** The server destroys these windows with their ancestor's: forget them, so
    that nothing touches them again (a surviving view gets new ones). */
void forgetDescendantWindows (Display& display, NSView* view)
{
	for (const auto& child : WindowSystem::childrenOf (view))
	{
		ViewWindow* window = windowOf (child.get ());
		if (!live (window))
			continue;
		forgetDescendantWindows (display, child.get ());
		display.views.erase (window->id);
		window->gone = true;
		markUnderHost (child.get (), false);
	}
}

} // namespace

void WindowSystem::viewDestroyed (NSView* view)
{
	std::lock_guard<std::recursive_mutex> lock (viewsMutex ());
	ViewWindow*& window = windowOf (view);
	if (!window)
		return;
	if (Display* display = Display::get ())
	{
		auto it = display->views.find (window->id);
		if (it != display->views.end () && it->second == view)
			display->views.erase (it);
		if (live (window) && !window->hostOwned)
		{
			forgetDescendantWindows (*display, view);
			xcb_destroy_window (display->connection, window->id);
			xcb_flush (display->connection);
		}
	}
	delete window;
	window = nullptr;
}

void WindowSystem::needsDisplay (NSView* view)
{
	std::lock_guard<std::recursive_mutex> lock (viewsMutex ());
	ViewWindow* window = windowOf (view);
	if (!live (window) || !window->underHost)
		return;
	Display* display = Display::get ();
	if (!display)
		return;
	window->dirty = true;
	display->scheduleDisplay ();
}

bool WindowSystem::isInWindow (const NSView* view)
{
	std::lock_guard<std::recursive_mutex> lock (viewsMutex ());
	const ViewWindow* window = windowOf (view);
	return live (window) && window->underHost;
}

// The indicator's animation is drawn here, frame by frame, by its own timer.
bool WindowSystem::animatesProgressItself ()
{
	return false;
}

NSGraphicsContext* NSGraphicsContext::currentContext ()
{
	return drawingContext;
}

} // namespace platform
