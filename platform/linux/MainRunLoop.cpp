#include "MainRunLoop.h"

#include "Idle.h"
#include "WindowSystem.h"

#include "OstrelPlatform/Foundation/NSLog.h"
#include "OstrelPlatform/CoreFoundation/CFRunLoop.h"
#include "OstrelPlatform/Foundation/NSThread.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

// The host's timer ticks as often as the platform's fastest timer, within these bounds.
constexpr uint32_t kHostTickMilliseconds = 10;
constexpr uint32_t kSlowestHostTick = 100;

// Set while this thread runs a pass for a host's run loop.
thread_local bool inHostPass = false;

} // namespace

MainRunLoop::MainRunLoop ()
{
	// A pipe, not an eventfd: a host's run loop watches it as any file
	// descriptor (Linux::IRunLoop). No host is known to refuse an eventfd;
	// a pipe is the choice every poll loop takes, and what the host library's
	// run loop is tested with.
	if (pipe2 (wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
		NSLog ("main run loop: cannot make its wake-up pipe; tasks run only at timer ticks");
}

void MainRunLoop::post (Task task)
{
	{
		std::lock_guard<std::mutex> lock (mutex);
		// Closed until finish: dropped with the rest.
		if (closed)
			return;
		workAdded ();
		tasks.push_back (std::move (task));
		ensureThread ();
	}
	wake ();
}

uint64_t MainRunLoop::addTimer (Clock::duration interval, bool repeats, Task fire)
{
	uint64_t id;
	{
		std::lock_guard<std::mutex> lock (mutex);
		id = nextTimerId++;
		timers.push_back (Timer {id, interval, Clock::now () + interval, repeats,
		                         std::make_shared<Task> (std::move (fire)), std::make_shared<std::recursive_mutex> ()});
		ensureThread ();
	}
	wake ();
	return id;
}

void MainRunLoop::removeTimer (uint64_t id)
{
	std::shared_ptr<std::recursive_mutex> firing;
	{
		std::lock_guard<std::mutex> lock (mutex);
		auto it = std::find_if (timers.begin (), timers.end (), [id] (const Timer& t) { return t.id == id; });
		if (it == timers.end ())
			return;
		firing = it->firing;
		timers.erase (it);
	}
	// Waits out a callback running on another thread; its owner may be about to go.
	std::lock_guard<std::recursive_mutex> wait (*firing);
	wake ();
}

void MainRunLoop::addSource (int fd, Task ready)
{
	HostRunLoop* driver = nullptr;
	{
		std::lock_guard<std::mutex> lock (mutex);
		sources.push_back (Source {fd, std::make_shared<Task> (std::move (ready))});
		if (!lendings.empty ())
			driver = lendings.front ().loop.get ();
		ensureThread ();
	}
	if (driver)
		driver->watchFileDescriptor (fd, [this] { hostWoken (); });
	wake ();
}

void MainRunLoop::removeSource (int fd)
{
	std::lock_guard<std::mutex> lock (mutex);
	sources.erase (std::remove_if (sources.begin (), sources.end (), [fd] (const Source& s) { return s.fd == fd; }),
	               sources.end ());
}

void MainRunLoop::addDataSource (std::shared_ptr<DataSource> source)
{
	{
		std::lock_guard<std::mutex> lock (mutex);
		dataSources.push_back (std::move (source));
		ensureThread ();
	}
	// Bits merged before the source was resumed are handled now.
	wake ();
}

void MainRunLoop::removeDataSource (const DataSource* source)
{
	std::lock_guard<std::mutex> lock (mutex);
	dataSources.erase (std::remove_if (dataSources.begin (), dataSources.end (),
	                                   [source] (const std::shared_ptr<DataSource>& s) { return s.get () == source; }),
	                   dataSources.end ());
}

void MainRunLoop::runDataSources (bool hostDriven)
{
	std::vector<std::shared_ptr<DataSource>> merged;
	{
		std::lock_guard<std::mutex> lock (mutex);
		if (!mayRun (hostDriven))
			return;
		for (const auto& source : dataSources)
			if (source->pending.load (std::memory_order_acquire))
				merged.push_back (source);
	}
	for (const auto& source : merged)
	{
		{
			// Cancelled since: its handler does not start.
			std::lock_guard<std::mutex> lock (mutex);
			if (std::find (dataSources.begin (), dataSources.end (), source) == dataSources.end ())
				continue;
		}
		source->current = source->pending.exchange (0, std::memory_order_acq_rel);
		if (!source->current || !source->handler)
			continue;
		try
		{
			source->handler ();
		}
		catch (...)
		{
		}
	}
}

void MainRunLoop::addHostRunLoop (HostRunLoop* loop)
{
	if (!loop)
		return;
	{
		std::lock_guard<std::mutex> lock (mutex);
		for (Lending& lending : lendings)
			if (lending.loop.get () == loop)
			{
				++lending.count;
				return;
			}
		lendings.push_back (Lending {StrongRef<HostRunLoop>::retain (loop), 1});
		if (lendings.size () > 1)
			return;
	}
	beginHostDriving (loop);
}

void MainRunLoop::removeHostRunLoop (HostRunLoop* loop)
{
	StrongRef<HostRunLoop> retired;
	HostRunLoop* next = nullptr;
	{
		std::lock_guard<std::mutex> lock (mutex);
		auto it = std::find_if (lendings.begin (), lendings.end (),
		                        [loop] (const Lending& lending) { return lending.loop.get () == loop; });
		if (it == lendings.end () || --it->count > 0)
			return;
		const bool wasDriving = it == lendings.begin ();
		retired = std::move (it->loop);
		lendings.erase (it);
		if (!wasDriving)
			return;
		hostTimerInterval = 0;
		if (!lendings.empty ())
			next = lendings.front ().loop.get ();
		else
		{
			driverThread = std::thread::id ();
			ensureThread ();
		}
	}
	retired->stopWatching ();
	if (next)
		beginHostDriving (next);
	changed.notify_all ();
	wake ();
}

void MainRunLoop::beginHostDriving (HostRunLoop* loop)
{
	// Called on the host's UI thread, as its run loop's callbacks are.
	driverThread = std::this_thread::get_id ();
	std::vector<int> fds;
	{
		std::lock_guard<std::mutex> lock (mutex);
		fds.push_back (wakePipe[0]);
		for (const Source& source : sources)
			fds.push_back (source.fd);
	}
	bool watching = wakePipe[0] >= 0;
	for (int fd : fds)
		if (fd >= 0)
			watching = loop->watchFileDescriptor (fd, [this] { hostWoken (); }) && watching;
	if (!watching)
		NSLog ("main run loop: the host's run loop does not watch file descriptors; its timer drives the main queue");
	{
		std::lock_guard<std::mutex> lock (mutex);
		hostNeedsTick = !watching;
	}
	updateHostTimer ();
	wake ();
}

void MainRunLoop::updateHostTimer ()
{
	HostRunLoop* driver = nullptr;
	uint32_t interval = 0;
	{
		std::lock_guard<std::mutex> lock (mutex);
		if (lendings.empty ())
			return;
		// As fast as the fastest platform timer needs, no faster: the host's
		// UI thread has its own work.
		if (hostNeedsTick)
			interval = kHostTickMilliseconds;
		for (const Timer& timer : timers)
		{
			const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (timer.interval).count ();
			const auto tick = static_cast<uint32_t> (std::clamp<long long> (ms, kHostTickMilliseconds, kSlowestHostTick));
			interval = interval ? std::min (interval, tick) : tick;
		}
		if (interval == hostTimerInterval)
			return;
		driver = lendings.front ().loop.get ();
		hostTimerInterval = interval;
	}
	driver->stopTimer ();
	if (interval && !driver->startTimer (interval, [this] { hostWoken (); }))
		NSLog ("main run loop: the host's run loop refused a timer");
}

void MainRunLoop::hostWoken ()
{
	drainWake ();
	runPass (true);
	updateHostTimer ();
}

bool MainRunLoop::drivenFromHere () const
{
	if (driverThread.load () != std::this_thread::get_id ())
		return false;
	std::lock_guard<std::mutex> lock (mutex);
	return !lendings.empty ();
}

bool MainRunLoop::runHere (Clock::duration limit, bool returnAfterTask, bool& handled)
{
	handled = false;
	// A pass further up this thread (a task that waits) cannot be run into again.
	if (inHostPass || !drivenFromHere ())
		return false;
	const Clock::time_point deadline = Clock::now () + limit;
	for (;;)
	{
		const uint64_t before = tasksRun.load (std::memory_order_relaxed);
		drainWake ();
		if (!runPass (true))
			return true;
		handled = handled || tasksRun.load (std::memory_order_relaxed) != before;
		const Clock::time_point now = Clock::now ();
		if ((handled && returnAfterTask) || now >= deadline || !drivenFromHere ())
			return true;
		std::vector<pollfd> fds;
		int timeout;
		{
			std::lock_guard<std::mutex> lock (mutex);
			fds.push_back (pollfd {wakePipe[0], POLLIN, 0});
			for (const Source& source : sources)
				fds.push_back (pollfd {source.fd, POLLIN, 0});
			const int untilDeadline = static_cast<int> (std::chrono::ceil<std::chrono::milliseconds> (deadline - now).count ());
			const int forTimers = wakePipe[0] >= 0 ? pollTimeout () : static_cast<int> (kHostTickMilliseconds);
			timeout = forTimers < 0 ? untilDeadline : std::min (forTimers, untilDeadline);
		}
		poll (fds.data (), fds.size (), timeout);
	}
}

void MainRunLoop::wake ()
{
	if (wakePipe[1] >= 0 && !wakePending.exchange (true))
	{
		const char byte = 1;
		if (write (wakePipe[1], &byte, 1) < 0)
			wakePending = false;
	}
}

void MainRunLoop::drainWake ()
{
	// Read first, then allow the next write: the other order can leave the
	// flag set with the pipe empty, and the loop asleep over queued work.
	char bytes[64];
	while (wakePipe[0] >= 0 && read (wakePipe[0], bytes, sizeof bytes) > 0)
		;
	wakePending = false;
}

void MainRunLoop::ensureThread ()
{
	// A thread started while stop joins the old one would keep the old one
	// from ever seeing that it must end.
	if (worker.started () || !lendings.empty () || closed)
		return;
	worker.start ([this] (uint64_t served) { threadMain (served); });
}

bool MainRunLoop::mayRun (bool hostDriven) const
{
	return hostDriven ? !lendings.empty () : lendings.empty ();
}

bool MainRunLoop::runPass (bool hostDriven)
{
	if (running.exchange (true, std::memory_order_acquire))
		return false;
	const bool outerHostPass = inHostPass;
	inHostPass = hostDriven;
	runTasks (hostDriven);
	runDataSources (hostDriven);
	runTimers (hostDriven);
	runSources (hostDriven);
	inHostPass = outerHostPass;
	running.store (false, std::memory_order_release);
	bool more;
	{
		std::lock_guard<std::mutex> lock (mutex);
		more = !tasks.empty ();
	}
	changed.notify_all ();
	if (more)
		wake ();
	return true;
}

void MainRunLoop::runTasks (bool hostDriven)
{
	// Only what was queued when the pass began: a task that queues another
	// must not keep a host's UI thread from its own events.
	size_t budget;
	{
		std::lock_guard<std::mutex> lock (mutex);
		budget = tasks.size ();
	}
	for (; budget > 0; --budget)
	{
		Task task;
		{
			std::lock_guard<std::mutex> lock (mutex);
			if (tasks.empty () || !mayRun (hostDriven))
				return;
			task = std::move (tasks.front ());
			tasks.pop_front ();
		}
		try
		{
			task ();
		}
		catch (...)
		{
			// A task that throws must not end the loop or the host process.
		}
		task = nullptr;
		tasksRun.fetch_add (1, std::memory_order_relaxed);
		workDone ();
	}
}

void MainRunLoop::runTimers (bool hostDriven)
{
	std::vector<Timer> due;
	{
		std::lock_guard<std::mutex> lock (mutex);
		if (!mayRun (hostDriven))
			return;
		const Clock::time_point now = Clock::now ();
		for (Timer& timer : timers)
			if (timer.due <= now)
			{
				// A late loop fires once, not once per missed interval.
				timer.due = std::max (timer.due + timer.interval, now);
				due.push_back (timer);
			}
	}
	for (const Timer& timer : due)
	{
		// Timers drive views (animations, refreshes), which invalidate their
		// timers with the views' lock held: take it first, in that order.
		std::lock_guard<std::recursive_mutex> views (WindowSystem::viewsMutex ());
		std::lock_guard<std::recursive_mutex> firing (*timer.firing);
		{
			std::lock_guard<std::mutex> lock (mutex);
			if (std::none_of (timers.begin (), timers.end (), [&] (const Timer& t) { return t.id == timer.id; }))
				continue;
		}
		try
		{
			(*timer.fire) ();
		}
		catch (...)
		{
		}
		if (!timer.repeats)
		{
			std::lock_guard<std::mutex> lock (mutex);
			timers.erase (std::remove_if (timers.begin (), timers.end (), [&] (const Timer& t) { return t.id == timer.id; }),
			              timers.end ());
		}
	}
}

void MainRunLoop::runSources (bool hostDriven)
{
	std::vector<std::shared_ptr<Task>> ready;
	{
		std::lock_guard<std::mutex> lock (mutex);
		if (!mayRun (hostDriven))
			return;
		for (const Source& source : sources)
			ready.push_back (source.ready);
	}
	for (const auto& task : ready)
		(*task) ();
}

int MainRunLoop::pollTimeout () const
{
	if (timers.empty ())
		return -1;
	Clock::time_point earliest = Clock::time_point::max ();
	for (const Timer& timer : timers)
		earliest = std::min (earliest, timer.due);
	const auto wait = std::chrono::ceil<std::chrono::milliseconds> (earliest - Clock::now ()).count ();
	return static_cast<int> (std::clamp<long long> (wait, 0, 1000));
}

void MainRunLoop::threadMain (uint64_t served)
{
	pthread_setname_np (pthread_self (), "main-queue");
	for (;;)
	{
		std::vector<pollfd> fds;
		int timeout;
		{
			std::unique_lock<std::mutex> lock (mutex);
			// Parked while a host's run loop drives.
			changed.wait (lock, [&] { return closed || !worker.serves (served) || lendings.empty (); });
			if (closed || !worker.serves (served))
				break;
		}
		runPass (false);
		{
			std::lock_guard<std::mutex> lock (mutex);
			if (closed || !worker.serves (served))
				break;
			fds.push_back (pollfd {wakePipe[0], POLLIN, 0});
			for (const Source& source : sources)
				fds.push_back (pollfd {source.fd, POLLIN, 0});
			timeout = wakePipe[0] >= 0 ? pollTimeout () : static_cast<int> (kHostTickMilliseconds);
		}
		poll (fds.data (), fds.size (), timeout);
		drainWake ();
		// A host may have taken the loop over while this thread waited: the
		// wake-up it just drained was for the host's run loop, which would
		// otherwise sleep over the queued work.
		bool handOn = false;
		{
			std::lock_guard<std::mutex> lock (mutex);
			handOn = !lendings.empty () && (!tasks.empty () || std::any_of (dataSources.begin (), dataSources.end (), [] (const auto& source) {
				                                 return source->pending.load (std::memory_order_acquire) != 0;
			                                 }));
		}
		if (handOn)
			wake ();
	}
	std::lock_guard<std::mutex> lock (mutex);
	worker.end (served, changed);
}

void MainRunLoop::giveBackHostRunLoops ()
{
	// A host's run loop may be gone with its module; the platform's own
	// thread finishes the work.
	std::vector<StrongRef<HostRunLoop>> given;
	{
		std::lock_guard<std::mutex> lock (mutex);
		for (Lending& lending : lendings)
			given.push_back (std::move (lending.loop));
		lendings.clear ();
		driverThread = std::thread::id ();
		hostTimerInterval = 0;
		if (!tasks.empty ())
			ensureThread ();
	}
	if (!given.empty ())
		given.front ()->stopWatching ();
	changed.notify_all ();
	wake ();
}

void MainRunLoop::close ()
{
	giveBackHostRunLoops ();
	std::deque<Task> dropped;
	{
		std::lock_guard<std::mutex> lock (mutex);
		closed = true;
		dropped.swap (tasks);
	}
	changed.notify_all ();
	wake ();
	for (size_t i = 0; i < dropped.size (); ++i)
		workDone ();
	// What the tasks held goes here, outside the lock.
}

bool MainRunLoop::finish (Clock::time_point deadline)
{
	std::unique_lock<std::mutex> lock (mutex);
	// A task cannot wait for its own loop's thread.
	const bool ended = !worker.isCurrentThread () && worker.finish (lock, changed, deadline);
	closed = false;
	return ended;
}

MainRunLoop& mainRunLoop ()
{
	// Never destroyed: a task of another queue may post here while the process exits.
	static MainRunLoop& loop = *new MainRunLoop;
	return loop;
}

void addHostRunLoop (HostRunLoop* runLoop)
{
	mainRunLoop ().addHostRunLoop (runLoop);
}

void removeHostRunLoop (HostRunLoop* runLoop)
{
	mainRunLoop ().removeHostRunLoop (runLoop);
}

bool NSThread::isMainThread ()
{
	// The host's UI thread plays the main thread while its run loop drives
	// the main queue: in a pass, and between passes.
	return inHostPass || mainRunLoop ().drivenFromHere ();
}

const CFRunLoopMode kCFRunLoopDefaultMode = "kCFRunLoopDefaultMode";

CFRunLoopRunResult CFRunLoopRunInMode (CFRunLoopMode, CFTimeInterval seconds, bool returnAfterSourceHandled)
{
	const auto limit = std::chrono::duration_cast<MainRunLoop::Clock::duration> (
	    std::chrono::duration<double> (seconds > 0 ? seconds : 0));
	bool handled = false;
	if (!mainRunLoop ().runHere (limit, returnAfterSourceHandled, handled))
		return kCFRunLoopRunFinished;
	return handled && returnAfterSourceHandled ? kCFRunLoopRunHandledSource : kCFRunLoopRunTimedOut;
}

} // namespace platform
