// While a host call that must not call back into the host is on this thread
// (the host is in the middle of something: reading or choosing the program,
// scanning parameters) and turns the main run loop (a wait for the unit),
// whatever that loop runs tells the host nothing. What was to be told goes
// at the next turn of the loop after the call.
#pragma once

#include <memory>

namespace tavok {

struct ProcessorLink;

class CallbackBarrier
{
public:
	CallbackBarrier ();
	~CallbackBarrier ();
	CallbackBarrier (const CallbackBarrier&) = delete;
	CallbackBarrier& operator= (const CallbackBarrier&) = delete;

	/** Whether such a call is on this thread (only the main thread turns the loop). */
	static bool up ();
	/** The processor behind `link` had something to tell: it does once the barrier is down. */
	static void owe (std::shared_ptr<ProcessorLink> link);

private:
	const bool raised;
};

} // namespace tavok
