// Editors opened by the tool in windows of its own: an X11 window each on
// Linux, an off-screen window each on macOS (the rack's remote view is
// made, drawn and kept as in a host's window).
#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <chrono>
#include <memory>
#include <vector>

namespace tool {

class OpenEditors
{
public:
	/** Opens each controller's "editor" view. Throws host::HostError when a
	    window or a view cannot be had. */
	explicit OpenEditors (const std::vector<Steinberg::Vst::IEditController*>& controllers);
	/** Closes them as a host does: each view removed, then its window. */
	~OpenEditors ();
	OpenEditors (const OpenEditors&) = delete;
	OpenEditors& operator= (const OpenEditors&) = delete;

	/** Turns the windows' run loop (and the main queue) for `time`, so the
	    views the rack sends arrive and draw. */
	void settle (std::chrono::milliseconds time);

private:
	struct Windows;
	std::unique_ptr<Windows> windows;
};

} // namespace tool
