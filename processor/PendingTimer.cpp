#include "processor/PendingTimer.h"

#include "OstrelPlatform/Foundation/NSTimer.h"
#include "OstrelPlatform/dispatch/dispatch.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace tavok {

namespace {

std::atomic<int> timersOutstanding {0};

} // namespace

// What the main queue, the timer and the owner share. The work ends once:
// where the timer fired, after its block; where it was cancelled, after the
// last block of the module's that the main queue runs for it.
struct PendingTimer::State
{
	std::mutex mutex;
	platform::StrongRef<platform::NSTimer> timer;
	bool cancelled = false;
	bool fired = false;
	std::atomic<bool> ended {false};

	void end ()
	{
		if (!ended.exchange (true))
			timersOutstanding.fetch_sub (1);
	}
};

void PendingTimer::start (double seconds, std::function<void ()> fire)
{
	auto state = std::make_shared<State> ();
	std::shared_ptr<State> before;
	{
		std::lock_guard<std::mutex> lock (mutex);
		before = std::exchange (pending, state);
	}
	takeBack (std::move (before));
	timersOutstanding.fetch_add (1);
	// Timers fire on the run loop they were scheduled on: the main one.
	platform::dispatch_async (platform::dispatch_get_main_queue (), [state, seconds, fire = std::move (fire)] {
		std::lock_guard<std::mutex> lock (state->mutex);
		if (state->cancelled)
			return state->end ();
		state->timer = platform::NSTimer::scheduledTimerWithTimeInterval (seconds, false, [state, fire] (platform::NSTimer*) {
			{
				std::lock_guard<std::mutex> fireLock (state->mutex);
				if (state->cancelled)
					return;
				state->fired = true;
				state->timer = nullptr;
			}
			// Run as a task of the main queue's: a timer may fire with locks
			// of the platform's held (its views'), which the work must not
			// come after in the lock order.
			platform::dispatch_async (platform::dispatch_get_main_queue (), [state, fire] {
				fire ();
				state->end ();
			});
		});
	});
}

void PendingTimer::cancel ()
{
	std::shared_ptr<State> state;
	{
		std::lock_guard<std::mutex> lock (mutex);
		state = std::move (pending);
	}
	takeBack (std::move (state));
}

void PendingTimer::takeBack (std::shared_ptr<State> state)
{
	if (!state)
		return;
	std::lock_guard<std::mutex> lock (state->mutex);
	if (state->cancelled || state->fired)
		return;
	state->cancelled = true;
	if (!state->timer)
		return; // the main queue has yet to schedule it, and ends it instead
	// A timer is taken back on the thread it runs on.
	platform::dispatch_async (platform::dispatch_get_main_queue (), [state] {
		platform::StrongRef<platform::NSTimer> timer;
		{
			std::lock_guard<std::mutex> lock (state->mutex);
			timer = std::move (state->timer);
		}
		if (timer)
			timer->invalidate ();
		state->end ();
	});
}

int PendingTimer::outstanding ()
{
	return timersOutstanding.load ();
}

} // namespace tavok
