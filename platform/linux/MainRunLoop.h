// The main thread's run loop: the main queue's tasks, repeating timers and
// file-descriptor sources (the window system's connection). A thread of the
// layer's runs it, unless a host has lent its UI thread's run loop, which
// then runs it instead; never both at once, and tasks keep their order
// across the hand-over.
#pragma once

#include "OstrelPlatform/Foundation/StrongRef.h"
#include "OstrelPlatform/HostRunLoop.h"

#include "QueueThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class MainRunLoop
{
public:
	using Task = std::function<void ()>;
	using Clock = std::chrono::steady_clock;

	MainRunLoop ();
	// Lives as long as the process: a task of another queue may post here
	// while the process exits.
	~MainRunLoop () = delete;

	/** Queues a task after every task queued before it. */
	void post (Task task);

	/** A timer; returns its id. `fire` runs on the main thread, every
	    interval or, when it does not repeat, once (the loop then drops it). */
	uint64_t addTimer (Clock::duration interval, bool repeats, Task fire);
	/** After this returns, the timer's callback is not running and never runs again
	    (unless this is called from the callback itself). */
	void removeTimer (uint64_t id);

	/** A dispatch source's bits, merged from any thread; its handler runs on
	    the main thread with what was merged since it last ran. */
	struct DataSource
	{
		std::atomic<uintptr_t> pending {0};
		uintptr_t current = 0; // what the running handler sees
		Task handler;
	};
	void addDataSource (std::shared_ptr<DataSource> source);
	void removeDataSource (const DataSource* source);
	/** Any thread, without lock or allocation: the loop looks at its data sources soon. */
	void dataMerged () { wake (); }

	/** `ready` runs on the main thread when `fd` is readable, and after every
	    pass (sources may buffer input the descriptor no longer shows). */
	void addSource (int fd, Task ready);
	void removeSource (int fd);

	/** Runs the loop on the calling thread for up to `limit`, as
	    CFRunLoopRunInMode does on the main thread: only on the host's UI
	    thread while its run loop drives, and not inside a pass further up
	    that thread. False when this thread may not run it. `handled` tells
	    whether a task ran. */
	bool runHere (Clock::duration limit, bool returnAfterTask, bool& handled);
	/** Whether the calling thread is the one running the main queue for a host. */
	bool drivenFromHere () const;

	void addHostRunLoop (HostRunLoop* runLoop);
	void removeHostRunLoop (HostRunLoop* runLoop);

	/** Gives back every host run loop: the loop's own thread runs what is queued. */
	void giveBackHostRunLoops ();
	/** Gives back every host run loop, takes no task from now on and drops
	    those queued; a pass under way finishes. */
	void close ();
	/** After close: waits up to `deadline` for the loop's thread to end and
	    opens the loop again. A thread still in a task then is left to finish
	    it on its own. True when the thread had ended in time. Callers
	    serialise their stops. */
	bool finish (Clock::time_point deadline);

private:
	struct Timer
	{
		uint64_t id;
		Clock::duration interval;
		Clock::time_point due;
		bool repeats;
		std::shared_ptr<Task> fire;
		std::shared_ptr<std::recursive_mutex> firing;
	};
	struct Source
	{
		int fd;
		std::shared_ptr<Task> ready;
	};
	struct Lending
	{
		StrongRef<HostRunLoop> loop;
		int count;
	};

	void wake ();
	void drainWake ();
	void ensureThread ();
	void threadMain (uint64_t generation);
	/** Runs queued tasks, due timers and sources; false when another driver is running. */
	bool runPass (bool hostDriven);
	/** Whether the given driver may run work now; with `mutex` held. */
	bool mayRun (bool hostDriven) const;
	void runTasks (bool hostDriven);
	void runTimers (bool hostDriven);
	void runSources (bool hostDriven);
	void runDataSources (bool hostDriven);
	int pollTimeout () const;
	void hostWoken ();
	/** Registers with the driving host run loop, which is being installed. */
	void beginHostDriving (HostRunLoop* loop);
	void updateHostTimer ();

	mutable std::mutex mutex;
	std::condition_variable changed;
	std::deque<Task> tasks;
	std::vector<Timer> timers;
	std::vector<Source> sources;
	std::vector<std::shared_ptr<DataSource>> dataSources;
	std::vector<Lending> lendings;
	uint64_t nextTimerId = 1;
	uint32_t hostTimerInterval = 0; // of the driving host's timer; 0 while none runs
	bool hostNeedsTick = false; // the driving host watches no descriptor
	bool closed = false;
	QueueThread worker;

	std::atomic<bool> running {false};
	// The host UI thread whose lent run loop drives; set on that thread.
	std::atomic<std::thread::id> driverThread {};
	std::atomic<uint64_t> tasksRun {0};
	std::atomic<bool> wakePending {false};
	int wakePipe[2] = {-1, -1};
};

/** The process's main run loop. */
MainRunLoop& mainRunLoop ();

} // namespace platform
