#include "ostrel-host/PluginLog.h"

namespace tool {

// NSLog is the system's: its lines go to the system log whatever the tool does.
struct PluginLog::Capture
{
};

PluginLog::PluginLog (bool) {}

PluginLog::~PluginLog () = default;

const char* PluginLog::verboseMeaning ()
{
	return "nothing here: NSLog writes the plug-in's lines to the system log, and to stderr too";
}

} // namespace tool
