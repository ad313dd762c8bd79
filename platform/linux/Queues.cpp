#include "Queues.h"

#include "Idle.h"
#include "MainRunLoop.h"

#include "OstrelPlatform/dispatch/dispatch.h"
#include "OstrelPlatform/Runtime.h"

namespace platform {

WorkQueue& servicesQueue ()
{
	static WorkQueue queue ("au-services");
	return queue;
}

bool waitUntilIdle (std::chrono::milliseconds limit)
{
	return waitForNoWork (std::chrono::steady_clock::now () + limit);
}

bool quiesce (std::chrono::milliseconds limit)
{
	const auto deadline = std::chrono::steady_clock::now () + limit;
	const bool idle = waitForNoWork (deadline);
	// Services first: a late instantiation may still post to the main queue.
	const bool servicesDrained = servicesQueue ().stop (deadline);
	const bool mainDrained = mainRunLoop ().stop (deadline);
	return idle && servicesDrained && mainDrained;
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
