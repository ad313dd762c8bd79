// The plug-in's own log lines, kept off the tool's output unless asked for.
#pragma once

#include <memory>

namespace tool {

/** While alive, the plug-in's log reaches stderr only when `shown`. On Linux
    the platform's log is captured; on macOS NSLog writes to the system log
    (and stderr) on its own, and `shown` changes nothing. */
class PluginLog
{
public:
	explicit PluginLog (bool shown);
	~PluginLog ();
	PluginLog (const PluginLog&) = delete;
	PluginLog& operator= (const PluginLog&) = delete;

	/** What --verbose does, for the usage text. */
	static const char* verboseMeaning ();

private:
	struct Capture;
	std::unique_ptr<Capture> capture;
};

} // namespace tool
