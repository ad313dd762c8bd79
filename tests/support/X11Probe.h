// A look at the X server from outside the plug-in, as a user (or a
// screenshot tool) sees it: window trees, geometry, pixels, and a mouse.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace testing_support {

struct WindowBox
{
	int x = 0, y = 0, width = 0, height = 0;
	bool mapped = false;
	bool operator== (const WindowBox& o) const
	{
		return x == o.x && y == o.y && width == o.width && height == o.height && mapped == o.mapped;
	}
};

inline std::ostream& operator<< (std::ostream& out, const WindowBox& b)
{
	return out << b.width << "x" << b.height << " at " << b.x << "," << b.y << (b.mapped ? " mapped" : " unmapped");
}

class X11Probe
{
public:
	/** Connects to DISPLAY; check ok () before use. */
	X11Probe ();
	~X11Probe ();
	bool ok () const { return connection != nullptr; }

	/** Child windows, bottom to top. */
	std::vector<uint32_t> children (uint32_t window);
	/** Mapped child windows, bottom to top. */
	std::vector<uint32_t> mappedChildren (uint32_t window);
	/** Every window on the server, the root's descendants at any depth. */
	size_t windowCount ();
	/** Position relative to the parent, size, and whether it is mapped; all zero when it does not exist. */
	WindowBox box (uint32_t window);
	/** The window's pixels as the server shows them (with its children). */
	std::vector<uint8_t> pixels (uint32_t window);
	/** Writes the window's pixels as a PNG file; false when it could not. */
	bool screenshot (uint32_t window, const std::string& path);
	/** Presses the first button at `from` (window coordinates), moves to `to` in steps, releases. */
	void drag (uint32_t window, int fromX, int fromY, int toX, int toY);
	/** A mapped top-level window of this size, with the id given (one this
	    connection used before) or a new one; its id. */
	uint32_t createWindow (int width, int height, uint32_t id = 0);
	void resize (uint32_t window, int width, int height);
	void destroy (uint32_t window);
	/** Waits until the server has handled everything sent so far. */
	void sync ();

private:
	xcb_connection_t* connection = nullptr;
	uint32_t root = 0;
};

} // namespace testing_support
