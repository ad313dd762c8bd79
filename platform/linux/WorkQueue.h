// A serial FIFO queue of tasks with a thread of its own, started when work
// arrives, and stopped (then open again) on request.
#pragma once

#include "QueueThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class WorkQueue
{
public:
	using Task = std::function<void ()>;

	/** `countsAsWork`: whether its tasks keep waitUntilIdle waiting (the
	    services' do; one that only waits for a time to pass does not). */
	explicit WorkQueue (const char* threadName, bool countsAsWork = true);
	// The platform's queues live as long as the process: a task may still
	// run, and post to another queue, while the process exits.
	~WorkQueue () = delete;

	/** Queues a task; it runs after every task queued before it, on the queue's thread. */
	void post (Task task);

	/** Takes no task from now on and drops those queued; the worker finishes the one it runs. */
	void close ();
	/** After close: waits up to `deadline` for the worker to end and opens the
	    queue again. A worker still in its task then is left to finish it on
	    its own, and a new one takes the queue when work arrives. True when
	    the worker had ended in time. Callers serialise their stops. */
	bool finish (std::chrono::steady_clock::time_point deadline);
private:
	void run (uint64_t served);

	const char* name;
	const bool countsAsWork;
	mutable std::mutex mutex;
	std::condition_variable wake;
	std::condition_variable changed; // the worker ended
	std::deque<Task> tasks;
	bool closed = false;
	QueueThread worker;
};

} // namespace platform
