/*
 * Captures the platform's log for as long as the PluginLog lives, passing on whether its lines are
 * to be shown.
 */
#include "ostrel-host/PluginLog.h"

#include "OstrelPlatform/LogCapture.h"

namespace tool {

struct PluginLog::Capture
{
	explicit Capture (bool shown) : log (shown) {}
	platform::LogCapture log;
};

PluginLog::PluginLog (bool shown) : capture (std::make_unique<Capture> (shown)) {}

// Defined here because deleting a Capture needs its full type.
PluginLog::~PluginLog () = default;

const char* PluginLog::verboseMeaning ()
{
	return "also show what the plug-in logs (on stderr)";
}

} // namespace tool
