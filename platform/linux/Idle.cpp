/*
 * Counts outstanding work under one mutex and wakes the waiters when the count reaches zero. Each
 * workAdded needs one later workDone; otherwise waitForNoWork sleeps until its deadline and
 * returns false. With no work outstanding it returns true at once.
 */
#include "Idle.h"

#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

// Never destroyed, like the queues that count their work here.
std::mutex& idleMutex ()
{
	static std::mutex& mutex = *new std::mutex;
	return mutex;
}

std::condition_variable& idleChanged ()
{
	static std::condition_variable& cv = *new std::condition_variable;
	return cv;
}

long outstanding = 0;

} // namespace

void workAdded ()
{
	std::lock_guard<std::mutex> lock (idleMutex ());
	++outstanding;
}

void workDone ()
{
	std::lock_guard<std::mutex> lock (idleMutex ());
	if (--outstanding == 0)
		idleChanged ().notify_all ();
}

bool waitForNoWork (std::chrono::steady_clock::time_point deadline)
{
	std::unique_lock<std::mutex> lock (idleMutex ());
	return idleChanged ().wait_until (lock, deadline, [] { return outstanding == 0; });
}

} // namespace platform
