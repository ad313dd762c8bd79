#include "Queues.h"

#include "Idle.h"
#include "MainRunLoop.h"

#include "OstrelPlatform/dispatch/dispatch.h"
#include "OstrelPlatform/Runtime.h"

#include <mutex>

namespace platform {

WorkQueue& servicesQueue ()
{
	// Never destroyed: its tasks may still run, and post to the main queue, while the process exits.
	static WorkQueue& queue = *new WorkQueue ("au-services");
	return queue;
}

bool waitUntilIdle (std::chrono::milliseconds limit)
{
	return waitForNoWork (std::chrono::steady_clock::now () + limit);
}

bool quiesce (std::chrono::milliseconds limit)
{
	static std::mutex& serial = *new std::mutex;
	std::lock_guard<std::mutex> lock (serial);
	const auto deadline = std::chrono::steady_clock::now () + limit;
	mainRunLoop ().giveBackHostRunLoops ();
	const bool idle = waitForNoWork (deadline);
	// Both closed before either is waited for: a task still running on one
	// cannot start the other's thread again behind the stop.
	servicesQueue ().close ();
	mainRunLoop ().close ();
	const bool servicesEnded = servicesQueue ().finish (deadline);
	const bool mainEnded = mainRunLoop ().finish (deadline);
	return idle && servicesEnded && mainEnded;
}

namespace {
dispatch_queue_s* const theMainQueue = reinterpret_cast<dispatch_queue_s*> (&mainRunLoop);
}

dispatch_queue_t dispatch_get_main_queue ()
{
	return theMainQueue;
}

void dispatch_async (dispatch_queue_t /*queue: the main queue is the only one*/, dispatch_block_t block)
{
	if (block)
		mainRunLoop ().post (std::move (block));
}

} // namespace platform
