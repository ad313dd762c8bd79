// A one-shot timer on the main run loop (where NSTimer fires on a Mac) that
// its owner starts and cancels from any thread. Its block is this module's
// code: while one is pending the module must stay loaded (DeinitModule asks
// outstanding()), and its owner cancels it before going, so that a host that
// unloads the module then never has it fire into the unloaded image.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace tavok {

class PendingTimer
{
public:
	PendingTimer () = default;
	~PendingTimer () { cancel (); }
	PendingTimer (const PendingTimer&) = delete;
	PendingTimer& operator= (const PendingTimer&) = delete;

	/** `fire` runs on the main queue once `seconds` have passed, unless
	    cancelled first; one started before is cancelled. */
	void start (double seconds, std::function<void ()> fire);
	/** The pending timer, if any, never fires. */
	void cancel ();

	/** Timers of this module started and not yet fired or taken back. */
	static int outstanding ();

private:
	struct State;
	static void takeBack (std::shared_ptr<State> state);
	// Owners start and cancel from several threads.
	std::mutex mutex;
	std::shared_ptr<State> pending;
};

} // namespace tavok
