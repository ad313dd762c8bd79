#include "WorkQueue.h"

#include "Idle.h"

#include <pthread.h>

namespace platform {

WorkQueue::WorkQueue (const char* threadName, bool countsAsWork) : name (threadName), countsAsWork (countsAsWork) {}

void WorkQueue::post (Task task)
{
	{
		std::lock_guard<std::mutex> lock (mutex);
		// Closed until finish: a worker started now would race the one that
		// is ending. Such a task is dropped with the rest.
		if (closed)
			return;
		if (countsAsWork)
			workAdded ();
		tasks.push_back (std::move (task));
		if (!worker.started ())
			worker.start ([this] (uint64_t served) { run (served); });
	}
	wake.notify_one ();
}

void WorkQueue::run (uint64_t served)
{
	pthread_setname_np (pthread_self (), name);
	std::unique_lock<std::mutex> lock (mutex);
	for (;;)
	{
		wake.wait (lock, [&] { return closed || !tasks.empty () || !worker.serves (served); });
		if (!worker.serves (served) || tasks.empty ())
			break;
		Task task = std::move (tasks.front ());
		tasks.pop_front ();
		lock.unlock ();
		try
		{
			task ();
		}
		catch (...)
		{
			// A task that throws must not end the thread or the host process.
		}
		task = nullptr;
		if (countsAsWork)
			workDone ();
		lock.lock ();
		if (!worker.serves (served))
			break; // given up on: the queue is another worker's now
	}
	worker.end (served, changed);
}

void WorkQueue::close ()
{
	std::deque<Task> dropped;
	{
		std::lock_guard<std::mutex> lock (mutex);
		closed = true;
		dropped.swap (tasks);
	}
	wake.notify_all ();
	for (size_t i = 0; countsAsWork && i < dropped.size (); ++i)
		workDone ();
	// What the tasks held goes here, outside the lock.
}

bool WorkQueue::finish (std::chrono::steady_clock::time_point deadline)
{
	std::unique_lock<std::mutex> lock (mutex);
	const bool ended = !worker.isCurrentThread () && worker.finish (lock, changed, deadline);
	closed = false;
	return ended;
}

} // namespace platform
