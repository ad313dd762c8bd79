// The host's UI-thread run loop, as Linux VST 3 hosts offer it to plug-in
// views (Linux::IRunLoop): file-descriptor handlers and timers, all called
// on the thread that runs the loop.
#pragma once

#include "host/HostObject.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace host {

class RunLoop : public Steinberg::Linux::IRunLoop
{
public:
	/** The calling thread becomes the loop's UI thread. */
	RunLoop ();
	virtual ~RunLoop () = default;
	RunLoop (const RunLoop&) = delete;
	RunLoop& operator= (const RunLoop&) = delete;

	/** Waits up to `limit` for a descriptor or a timer, and calls what is due. */
	void runOnce (std::chrono::milliseconds limit);
	void runFor (std::chrono::milliseconds duration);
	/** Runs until `done` answers true (checked between iterations); false when `limit` passed first. */
	bool runUntil (const std::function<bool ()>& done, std::chrono::milliseconds limit);

	/** A descriptor of the host's own (its window system connection):
	    `ready` runs when it is readable and after every iteration. */
	void watch (int fd, std::function<void ()> ready);
	void unwatch (int fd);

	/** Imitates hosts whose run loop takes timers only. */
	void refuseFileDescriptors (bool refuse) { refuseDescriptors = refuse; }
	/** Imitates hosts that offer plug-in views no run loop at all. */
	void hideFromViews (bool hide) { hidden = hide; }
	bool hiddenFromViews () const { return hidden; }

	std::thread::id uiThread () const { return thread; }
	size_t eventHandlerCount () const { return handlers.size (); }
	size_t timerCount () const { return timers.size (); }
	/** Registrations that came from another thread than the UI thread. */
	int offThreadCalls () const { return strayCalls; }

	Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
	                                                    Steinberg::Linux::FileDescriptor fd) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
	                                             Steinberg::Linux::TimerInterval milliseconds) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) SMTG_OVERRIDE;

	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
	Steinberg::uint32 PLUGIN_API addRef () SMTG_OVERRIDE { return refs.add (); }
	Steinberg::uint32 PLUGIN_API release () SMTG_OVERRIDE { return refs.remove (); }

private:
	using Clock = std::chrono::steady_clock;
	struct Handler
	{
		Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
		int fd;
	};
	struct Timer
	{
		Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
		Clock::duration interval;
		Clock::time_point due;
	};
	struct Own
	{
		int fd;
		std::function<void ()> ready;
	};
	void checkThread ();

	std::thread::id thread;
	std::vector<Handler> handlers;
	std::vector<Timer> timers;
	std::vector<Own> own;
	int strayCalls = 0;
	bool refuseDescriptors = false;
	bool hidden = false;
	HostOwnedRefCount refs;
};

} // namespace host
