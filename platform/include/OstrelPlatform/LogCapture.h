// Lets a test host read what the process logs.
#pragma once

#include "OstrelPlatform/Export.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/** While alive, receives a copy of every NSLog message (the text without
    timestamp and process name), from any thread. Messages still go to
    stderr, unless a capture made with `echo` false is alive: a tool that
    shows the log only when asked keeps one for its whole run. */
class OSTREL_PLATFORM_API LogCapture
{
public:
	explicit LogCapture (bool echo = true);
	~LogCapture ();
	LogCapture (const LogCapture&) = delete;
	LogCapture& operator= (const LogCapture&) = delete;

	std::vector<std::string> messages () const;
	/** How many captured messages equal `text` exactly. */
	size_t count (std::string_view text) const;
	void clear ();

	/** Called by NSLog for every message. */
	void append (std::string_view message);

	bool echoes () const;

private:
	struct State;
	std::unique_ptr<State> state;
};

} // namespace platform
