/*
 * Inspects and drives an X server over one XCB connection, shared by all methods together with the
 * root window found at connect time. Queries block for a reply, copy what they need out of it and
 * free it; a missing reply becomes an empty or zero result. Window changes and fake input have no
 * reply, so those methods end in sync (), and a query made afterwards sees their effect. The
 * methods use the connection without testing it, so ok () must be true before they are called.
 */
#include "X11Probe.h"

#include <cairo.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace testing_support {

X11Probe::X11Probe ()
{
	connection = xcb_connect (nullptr, nullptr);
	// xcb_connect returns an object even when it fails, and that object still has to be released.
	// The null left in its place is what ok () and the destructor test.
	if (xcb_connection_has_error (connection))
	{
		xcb_disconnect (connection);
		connection = nullptr;
		return;
	}
	// The iterator starts at the first screen, so windows on any further screen are not seen.
	root = xcb_setup_roots_iterator (xcb_get_setup (connection)).data->root;
}

X11Probe::~X11Probe ()
{
	if (connection)
		xcb_disconnect (connection);
}

std::vector<uint32_t> X11Probe::children (uint32_t window)
{
	std::vector<uint32_t> result;
	// With no error pointer, an X error such as a window that has vanished just gives a null
	// reply, and the list stays empty.
	if (auto* reply = xcb_query_tree_reply (connection, xcb_query_tree (connection, window), nullptr))
	{
		const xcb_window_t* ids = xcb_query_tree_children (reply);
		// The ids lie inside the reply's memory, so they are copied before it is freed.
		result.assign (ids, ids + xcb_query_tree_children_length (reply));
		std::free (reply);
	}
	return result;
}

size_t X11Probe::windowCount ()
{
	size_t count = 0;
	// Walks the tree with an explicit stack instead of recursion. The root itself is not counted;
	// a window that goes away after it was listed still counts but adds no children.
	std::vector<uint32_t> pending = children (root);
	while (!pending.empty ())
	{
		const uint32_t window = pending.back ();
		pending.pop_back ();
		++count;
		const std::vector<uint32_t> below = children (window);
		pending.insert (pending.end (), below.begin (), below.end ());
	}
	return count;
}

std::vector<uint32_t> X11Probe::mappedChildren (uint32_t window)
{
	std::vector<uint32_t> result;
	for (uint32_t child : children (window))
		if (box (child).mapped)
			result.push_back (child);
	return result;
}

WindowBox X11Probe::box (uint32_t window)
{
	WindowBox result;
	if (auto* geometry = xcb_get_geometry_reply (connection, xcb_get_geometry (connection, window), nullptr))
	{
		result = {geometry->x, geometry->y, geometry->width, geometry->height, false};
		std::free (geometry);
	}
	if (auto* attributes =
	        xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, window), nullptr))
	{
		// Viewable means that the window and all its ancestors are mapped: a mapped child of an
		// unmapped parent gives false here.
		result.mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
		std::free (attributes);
	}
	return result;
}

std::vector<uint8_t> X11Probe::pixels (uint32_t window)
{
	const WindowBox b = box (window);
	std::vector<uint8_t> result;
	if (b.width <= 0 || b.height <= 0)
		return result;
	// All planes are asked for. The server refuses, and the result is empty, when the window is
	// not viewable or reaches beyond the edges of the screen.
	auto* image = xcb_get_image_reply (
	    connection,
	    xcb_get_image (connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t (b.width), uint16_t (b.height), ~0u),
	    nullptr);
	if (!image)
		return result;
	const uint8_t* data = xcb_get_image_data (image);
	result.assign (data, data + xcb_get_image_data_length (image));
	std::free (image);
	return result;
}

bool X11Probe::screenshot (uint32_t window, const std::string& path)
{
	const WindowBox b = box (window);
	const std::vector<uint8_t> data = pixels (window);
	// 24-bit visuals come back as 32 bits per pixel, as cairo's RGB24.
	if (data.size () != size_t (b.width) * size_t (b.height) * 4)
		return false;
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_RGB24, b.width, b.height);
	// cairo chooses the stride, so rows are copied one by one to their own offsets instead of as
	// one block.
	const int stride = cairo_image_surface_get_stride (surface);
	// cairo requires a flush before its pixels are changed directly and mark_dirty after, or it
	// may work from stale contents.
	cairo_surface_flush (surface);
	for (int row = 0; row < b.height; ++row)
		std::memcpy (cairo_image_surface_get_data (surface) + row * stride, data.data () + size_t (row) * b.width * 4,
		             size_t (b.width) * 4);
	cairo_surface_mark_dirty (surface);
	const bool written = cairo_surface_write_to_png (surface, path.c_str ()) == CAIRO_STATUS_SUCCESS;
	cairo_surface_destroy (surface);
	return written;
}

void X11Probe::drag (uint32_t window, int fromX, int fromY, int toX, int toY)
{
	// Fake motion is given in root coordinates, so the window's start point is translated first.
	// Only the start needs it; later points are offsets from it.
	auto* start = xcb_translate_coordinates_reply (
	    connection, xcb_translate_coordinates (connection, window, root, int16_t (fromX), int16_t (fromY)), nullptr);
	if (!start)
		return;
	const int x0 = start->dst_x, y0 = start->dst_y;
	std::free (start);
	auto move = [&] (int x, int y) {
		// A detail of 0 makes the motion absolute. sync () waits for the server only, so the pause
		// gives the client time to handle each event.
		xcb_test_fake_input (connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t (x), int16_t (y), 0);
		sync ();
		std::this_thread::sleep_for (std::chrono::milliseconds (10));
	};
	// A button event happens wherever the pointer is, so the pointer has to arrive before the
	// press.
	move (x0, y0);
	xcb_test_fake_input (connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
	sync ();
	constexpr int steps = 8;
	// Multiplying before dividing keeps the rounding from adding up: over 20 pixels the first step
	// is 20 * 1 / 8 = 2, and the last is exactly 20.
	for (int i = 1; i <= steps; ++i)
		move (x0 + (toX - fromX) * i / steps, y0 + (toY - fromY) * i / steps);
	xcb_test_fake_input (connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
	sync ();
}

uint32_t X11Probe::createWindow (int width, int height, uint32_t id)
{
	// The server takes only ids from this connection's range that are not in use, so a window that
	// had the given id must be destroyed first.
	if (!id)
		id = xcb_generate_id (connection);
	xcb_create_window (connection, XCB_COPY_FROM_PARENT, id, root, 0, 0, static_cast<uint16_t> (width), static_cast<uint16_t> (height), 0,
	                   XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
	xcb_map_window (connection, id);
	sync ();
	return id;
}

void X11Probe::resize (uint32_t window, int width, int height)
{
	// Values must follow the order of the mask bits, width before height.
	const uint32_t values[] = {static_cast<uint32_t> (width), static_cast<uint32_t> (height)};
	xcb_configure_window (connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
	sync ();
}

void X11Probe::destroy (uint32_t window)
{
	xcb_destroy_window (connection, window);
	sync ();
}

void X11Probe::sync ()
{
	// The server handles a connection's requests in order, so the reply to this cheap query shows
	// that the earlier ones are done. The focus itself is not used.
	std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr));
}

} // namespace testing_support
