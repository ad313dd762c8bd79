// Timers on the main run loop, run by the platform's own thread (no host
// run loop is lent in this process).
#include "OstrelPlatform/Foundation/NSTimer.h"
#include "OstrelPlatform/dispatch/dispatch.h"
#include "OstrelPlatform/Runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Finds the thread that drains the main queue by running a block there and polling until it has
// run. The block writes to this function's locals by reference, so returning any earlier would
// leave it with dangling references.
std::thread::id mainQueueThread ()
{
	std::atomic<bool> ran {false};
	std::thread::id id;
	platform::dispatch_async (platform::dispatch_get_main_queue (), [&] {
		id = std::this_thread::get_id ();
		// Set after the id: the atomic store makes the plain id visible to the waiting thread once
		// that thread reads true.
		ran = true;
	});
	while (!ran)
		std::this_thread::sleep_for (1ms);
	return id;
}

template <typename Predicate>
bool waitFor (Predicate done, std::chrono::milliseconds limit = 5s)
{
	const auto end = std::chrono::steady_clock::now () + limit;
	while (!done ())
	{
		if (std::chrono::steady_clock::now () > end)
			return false;
		std::this_thread::sleep_for (1ms);
	}
	return true;
}

} // namespace

TEST (TimerTest, OneShotFiresOnceOnTheMainThreadAndRepeatingUntilInvalidated)
{
	const std::thread::id mainThread = mainQueueThread ();
	std::atomic<int> shots {0};
	std::thread::id where;
	platform::StrongRef<platform::NSTimer> once = platform::NSTimer::scheduledTimerWithTimeInterval (0.0001, false, [&] (platform::NSTimer*) {
		where = std::this_thread::get_id ();
		++shots;
	});
	ASSERT_TRUE (waitFor ([&] { return !once->isValid (); }));
	// 300 times the 0.1 ms interval, so a timer that wrongly repeated would push the count past 1.
	std::this_thread::sleep_for (30ms);
	EXPECT_EQ (shots, 1);
	EXPECT_EQ (where, mainThread);
	EXPECT_EQ (once->retainCount (), 1u) << "the run loop gave its reference back";

	std::atomic<int> ticks {0};
	platform::StrongRef<platform::NSTimer> repeating = platform::NSTimer::scheduledTimerWithTimeInterval (0.002, true, [&] (platform::NSTimer*) {
		std::this_thread::sleep_for (1ms); // invalidate below must wait for a tick in flight
		++ticks;
	});
	ASSERT_TRUE (waitFor ([&] { return ticks >= 5; }));
	repeating->invalidate ();
	// Read only after invalidate has returned, so a tick that was in flight is already counted.
	// The 30 ms that follow span fifteen 2 ms intervals, in which a further tick would show.
	const int atInvalidate = ticks;
	std::this_thread::sleep_for (30ms);
	EXPECT_EQ (ticks, atInvalidate) << "no tick after invalidate returned";
	EXPECT_FALSE (repeating->isValid ());
	EXPECT_EQ (repeating->retainCount (), 1u);
}
