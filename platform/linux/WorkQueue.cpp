#include "WorkQueue.h"

#include "Idle.h"

#include <pthread.h>

namespace platform {

WorkQueue::WorkQueue (const char* threadName) : name (threadName) {}

WorkQueue::~WorkQueue ()
{
	stop (std::chrono::steady_clock::now ());
}

void WorkQueue::post (Task task)
{
	{
		std::lock_guard<std::mutex> lock (mutex);
		// The queue stays closed until its stopping worker has been joined: a
		// worker started now would take the old one's wake-ups and leave it
		// waiting for ever. Such a task is dropped with the rest.
		if (stopping)
			return;
		workAdded ();
		tasks.push_back (std::move (task));
		if (!worker.joinable ())
		{
			worker = std::thread ([this] { run (); });
			workerId = worker.get_id ();
		}
	}
	wake.notify_one ();
}

void WorkQueue::run ()
{
	pthread_setname_np (pthread_self (), name);
	std::unique_lock<std::mutex> lock (mutex);
	for (;;)
	{
		wake.wait (lock, [this] { return stopping || !tasks.empty (); });
		if (tasks.empty ())
			return;
		Task task = std::move (tasks.front ());
		tasks.pop_front ();
		busy = true;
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
		workDone ();
		lock.lock ();
		busy = false;
		if (tasks.empty ())
			idle.notify_all ();
	}
}

bool WorkQueue::stop (std::chrono::steady_clock::time_point deadline)
{
	std::unique_lock<std::mutex> lock (mutex);
	if (!worker.joinable ())
		return true;
	if (std::this_thread::get_id () == workerId)
		return false; // a task cannot stop its own queue
	const bool drained = idle.wait_until (lock, deadline, [this] { return tasks.empty () && !busy; });
	std::deque<Task> dropped;
	dropped.swap (tasks);
	stopping = true;
	std::thread thread = std::move (worker);
	lock.unlock ();
	wake.notify_all ();
	thread.join ();
	for (size_t i = 0; i < dropped.size (); ++i)
		workDone ();
	dropped.clear ();
	lock.lock ();
	stopping = false;
	return drained;
}

} // namespace platform
