/*
 * Keeps copies of log messages in memory for as long as a LogCapture object exists. Construction
 * and destruction enter and leave a shared registry, which deliverToCaptures walks, appending to
 * each capture and combining their echo settings. Delivery locks the registry first, then a
 * capture's own state.
 */
#include "OstrelPlatform/LogCapture.h"

#include "LogRegistry.h"

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

// Never destroyed: the platform's threads may still log while the process exits.
std::mutex& registryMutex ()
{
	static std::mutex& mutex = *new std::mutex;
	return mutex;
}

std::vector<LogCapture*>& registry ()
{
	static std::vector<LogCapture*>& captures = *new std::vector<LogCapture*>;
	return captures;
}

} // namespace

void addCapture (LogCapture* capture)
{
	std::lock_guard<std::mutex> lock (registryMutex ());
	registry ().push_back (capture);
}

void removeCapture (LogCapture* capture)
{
	std::lock_guard<std::mutex> lock (registryMutex ());
	auto& captures = registry ();
	captures.erase (std::remove (captures.begin (), captures.end (), capture), captures.end ());
}

bool deliverToCaptures (std::string_view message)
{
	std::lock_guard<std::mutex> lock (registryMutex ());
	bool echo = true;
	for (LogCapture* capture : registry ())
	{
		capture->append (message);
		// One capture with echo off silences stderr for all: true then false gives false. With
		// none registered, echo stays true.
		echo = echo && capture->echoes ();
	}
	return echo;
}

struct LogCapture::State
{
	mutable std::mutex mutex;
	std::vector<std::string> messages;
	bool echo = true;
};

LogCapture::LogCapture (bool echo) : state (std::make_unique<State> ())
{
	state->echo = echo;
	// Comes last: from here another thread may deliver, and it reads echo without state->mutex.
	addCapture (this);
}

bool LogCapture::echoes () const
{
	return state->echo;
}

LogCapture::~LogCapture ()
{
	// Blocks while a delivery is under way, so state outlives the last append.
	removeCapture (this);
}

void LogCapture::append (std::string_view message)
{
	std::lock_guard<std::mutex> lock (state->mutex);
	state->messages.emplace_back (message);
}

std::vector<std::string> LogCapture::messages () const
{
	std::lock_guard<std::mutex> lock (state->mutex);
	return state->messages;
}

size_t LogCapture::count (std::string_view text) const
{
	std::lock_guard<std::mutex> lock (state->mutex);
	// Matches whole messages equal to text, not substrings.
	return static_cast<size_t> (std::count (state->messages.begin (), state->messages.end (), text));
}

void LogCapture::clear ()
{
	std::lock_guard<std::mutex> lock (state->mutex);
	state->messages.clear ();
}

} // namespace platform
