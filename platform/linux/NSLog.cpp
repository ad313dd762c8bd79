/*
 * Formats a message and offers it to the captures, which can keep it from going further. Otherwise
 * the text gets a time, process and thread prefix and goes straight to standard error, bypassing
 * stdio.
 */
#include "OstrelPlatform/Foundation/NSLog.h"

#include "LogFormat.h"
#include "LogRegistry.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace platform {

namespace {

// "2026-12-16 16:01:18.123 name[pid:tid] " as Foundation prefixes its log lines.
std::string linePrefix ()
{
	using namespace std::chrono;
	const auto now = system_clock::now ();
	const std::time_t seconds = system_clock::to_time_t (now);
	// The part below a second: 5042 ms since the epoch leaves 42, printed as 042.
	const auto millis = duration_cast<milliseconds> (now.time_since_epoch ()).count () % 1000;
	std::tm local {};
	localtime_r (&seconds, &local);
	char stamp[32];
	std::strftime (stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
	char prefix[256];
	// Cut at 255 characters, so a very long program name costs the closing bracket.
	std::snprintf (prefix, sizeof prefix, "%s.%03lld %s[%d:%ld] ", stamp,
	               static_cast<long long> (millis), program_invocation_short_name,
	               static_cast<int> (getpid ()), static_cast<long> (gettid ()));
	return prefix;
}

} // namespace

void NSLog (const char* format, ...)
{
	va_list args;
	va_start (args, format);
	const std::string message = formatLogMessage (format, args);
	va_end (args);

	if (!deliverToCaptures (message))
		return;

	std::string line = linePrefix () + message;
	if (line.empty () || line.back () != '\n')
		line += '\n';
	// One write per line, so lines from several threads do not interleave.
	const char* data = line.data ();
	size_t left = line.size ();
	while (left > 0)
	{
		const ssize_t written = ::write (STDERR_FILENO, data, left);
		if (written < 0 && errno == EINTR)
			continue;
		// Any other error drops the rest of the line.
		if (written <= 0)
			break;
		// After a short write, go on from there: 60 of 100 bytes taken leaves 40.
		data += written;
		left -= static_cast<size_t> (written);
	}
}

} // namespace platform
