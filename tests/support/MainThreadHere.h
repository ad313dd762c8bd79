// A host's UI thread lending its run loop to the plug-in, for tests.
#pragma once

#include "OstrelPlatform/CoreFoundation/CFRunLoop.h"
#include "OstrelPlatform/HostRunLoop.h"

#include <chrono>
#include <functional>

namespace testing_support {

/** A host's UI thread lending its run loop, as an open editor does: while it
    lives, the calling thread is the main thread and runs the main queue only
    when something turns the loop on it. */
class MainThreadHere
{
public:
	MainThreadHere () : loop (new Loop) { platform::addHostRunLoop (loop); }
	~MainThreadHere ()
	{
		platform::removeHostRunLoop (loop);
		loop->release ();
	}

	/** Turns the main run loop on this thread until `done`, for at most `limit`. */
	static bool runUntil (const std::function<bool ()>& done, std::chrono::milliseconds limit = std::chrono::seconds (5))
	{
		const auto end = std::chrono::steady_clock::now () + limit;
		while (!done () && std::chrono::steady_clock::now () < end)
			platform::CFRunLoopRunInMode (platform::kCFRunLoopDefaultMode, 0.01, true);
		return done ();
	}

private:
	// Its descriptors and timers are never served by the host here: only
	// what turns the loop on this thread runs the queue.
	struct Loop : platform::HostRunLoop
	{
		bool watchFileDescriptor (int, Callback) override { return true; }
		bool startTimer (uint32_t, Callback) override { return true; }
		void stopTimer () override {}
		void stopWatching () override {}
	};
	Loop* loop;
};

} // namespace testing_support
