// A serial FIFO queue of tasks with a thread of its own, started when work
// arrives and stopped on request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class WorkQueue
{
public:
	using Task = std::function<void ()>;

	explicit WorkQueue (const char* threadName);
	~WorkQueue ();

	/** Queues a task; it runs after every task queued before it, on the queue's thread. */
	void post (Task task);
	/** Waits up to `deadline` for the queue to empty, then drops what is left
	    and joins the thread. True when nothing had to be dropped. */
	bool stop (std::chrono::steady_clock::time_point deadline);

private:
	void run ();

	const char* name;
	mutable std::mutex mutex;
	std::condition_variable wake;
	std::condition_variable idle;
	std::deque<Task> tasks;
	bool busy = false;
	bool stopping = false;
	std::thread worker;
	std::thread::id workerId;
};

} // namespace platform
