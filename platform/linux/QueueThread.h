// The thread of one of the platform's queues: started when work arrives,
// ended on request within a deadline. A thread still in a task at the
// deadline is given up on: it ends after that task without touching the
// queue again, a new thread serves the queue, and a later finish joins it.
// Every call but `run`'s body is made with the queue's lock held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

class QueueThread
{
public:
	bool started () const { return thread.joinable (); }
	bool isCurrentThread () const { return thread.joinable () && std::this_thread::get_id () == thread.get_id (); }

	/** Starts `body (generation)`; the body loops while `serves (generation)`. */
	template <typename Body>
	void start (Body body)
	{
		ended = false;
		thread = std::thread ([body = std::move (body), served = generation] () mutable { body (served); });
	}

	/** Whether a thread started for `served` still serves the queue. */
	bool serves (uint64_t served) const { return served == generation; }

	/** The thread's last step, with the lock held. */
	void end (uint64_t served, std::condition_variable& changed)
	{
		if (served == generation)
			ended = true;
		else
			++givenUpEnded;
		changed.notify_all ();
	}

	/** Waits up to `deadline` for the thread, and any given up on before, to
	    end; joins those that did and gives up on the current one if it did
	    not. True when all had ended. Callers serialise their finishes. */
	bool finish (std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
	             std::chrono::steady_clock::time_point deadline)
	{
		const bool allEnded = changed.wait_until (lock, deadline, [this] {
			return (!thread.joinable () || ended) && givenUpEnded == givenUp.size ();
		});
		std::vector<std::thread> joining;
		if (allEnded)
		{
			joining = std::move (givenUp);
			givenUp.clear ();
			givenUpEnded = 0;
		}
		if (thread.joinable ())
		{
			if (ended)
				joining.push_back (std::move (thread));
			else
			{
				givenUp.push_back (std::move (thread));
				++generation;
			}
		}
		lock.unlock ();
		for (std::thread& ending : joining)
			ending.join ();
		lock.lock ();
		return allEnded;
	}

private:
	std::thread thread;
	uint64_t generation = 0;
	bool ended = false;
	std::vector<std::thread> givenUp;
	size_t givenUpEnded = 0;
};

} // namespace platform
