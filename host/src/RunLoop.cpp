/*
 * Runs a plug-in's descriptor handlers and timers, along with the host's own sources, from one
 * loop. Registration only fills the lists; runOnce () does the work by sleeping in poll () until a
 * descriptor is ready or the nearest deadline arrives, then calling handlers, own sources and due
 * timers in that order. runFor () and runUntil () repeat it against a time limit. The creating
 * thread is remembered, and calls to the plug-in's registration methods from other threads are
 * counted.
 */
#include "host/RunLoop.h"

#include <algorithm>
#include <poll.h>

namespace host {

using namespace Steinberg;
using namespace Steinberg::Linux;

RunLoop::RunLoop () : thread (std::this_thread::get_id ()) {}

void RunLoop::checkThread ()
{
	// A call from another thread is only counted; the registration still goes ahead.
	if (std::this_thread::get_id () != thread)
		++strayCalls;
}

tresult PLUGIN_API RunLoop::registerEventHandler (IEventHandler* handler, FileDescriptor fd)
{
	checkThread ();
	if (!handler || fd < 0)
		return kInvalidArgument;
	if (refuseDescriptors)
		return kNotImplemented;
	// The IPtr holds a reference, so the handler stays alive while it is registered.
	handlers.push_back ({IPtr<IEventHandler> (handler), fd});
	return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler (IEventHandler* handler)
{
	checkThread ();
	const auto before = handlers.size ();
	// Removes every descriptor registered with this handler, not just one.
	handlers.erase (std::remove_if (handlers.begin (), handlers.end (),
	                                [handler] (const Handler& h) { return h.handler.get () == handler; }),
	                handlers.end ());
	return handlers.size () < before ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API RunLoop::registerTimer (ITimerHandler* handler, TimerInterval milliseconds)
{
	checkThread ();
	if (!handler || milliseconds == 0)
		return kInvalidArgument;
	const Clock::duration interval = std::chrono::milliseconds (milliseconds);
	// The first tick comes one full interval after registration.
	timers.push_back ({IPtr<ITimerHandler> (handler), interval, Clock::now () + interval});
	return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterTimer (ITimerHandler* handler)
{
	checkThread ();
	const auto before = timers.size ();
	timers.erase (std::remove_if (timers.begin (), timers.end (),
	                              [handler] (const Timer& t) { return t.handler.get () == handler; }),
	              timers.end ());
	return timers.size () < before ? kResultTrue : kInvalidArgument;
}

void RunLoop::watch (int fd, std::function<void ()> ready)
{
	own.push_back ({fd, std::move (ready)});
}

void RunLoop::unwatch (int fd)
{
	own.erase (std::remove_if (own.begin (), own.end (), [fd] (const Own& o) { return o.fd == fd; }), own.end ());
}

void RunLoop::runOnce (std::chrono::milliseconds limit)
{
	Clock::time_point wakeAt = Clock::now () + limit;
	for (const Timer& timer : timers)
		wakeAt = std::min (wakeAt, timer.due);
	std::vector<pollfd> fds;
	// The plug-in's handlers go first, so that fds[i] belongs to handlers[i] below. The host's own
	// descriptors follow and serve only to end the wait.
	for (const Handler& h : handlers)
		fds.push_back ({h.fd, POLLIN, 0});
	for (const Own& o : own)
		fds.push_back ({o.fd, POLLIN, 0});
	// Rounded up, because a timer due in 3.2 ms would not be due yet after a 3 ms sleep. An
	// overdue timer makes the value negative, which poll () would take as no time limit, hence the
	// floor of 0.
	const auto wait = std::chrono::ceil<std::chrono::milliseconds> (wakeAt - Clock::now ()).count ();
	poll (fds.data (), fds.size (), static_cast<int> (std::max<long long> (wait, 0)));

	// Handlers may unregister themselves or others while being called: work
	// on copies and call only what is still registered.
	const std::vector<Handler> watched = handlers;
	for (size_t i = 0; i < watched.size (); ++i)
	{
		// Hang-ups and errors are reported without being asked for; passing them on lets the
		// handler notice a closed descriptor.
		if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
			continue;
		const bool registered = std::any_of (handlers.begin (), handlers.end (), [&] (const Handler& h) {
			return h.handler == watched[i].handler && h.fd == watched[i].fd;
		});
		if (registered)
			watched[i].handler->onFDIsSet (watched[i].fd);
	}
	// The host's own sources are asked every time: a window system library
	// may hold events it read while waiting for a reply, with nothing left
	// on the descriptor to show for them.
	const std::vector<Own> mine = own;
	for (const Own& source : mine)
		source.ready ();
	// Read after the handlers have run, so timers that came due meanwhile are served in this pass.
	const Clock::time_point now = Clock::now ();
	const std::vector<Timer> ticking = timers;
	for (const Timer& timer : ticking)
	{
		if (timer.due > now)
			continue;
		auto it = std::find_if (timers.begin (), timers.end (),
		                        [&] (const Timer& t) { return t.handler == timer.handler; });
		if (it == timers.end ())
			continue;
		// Set before the call, as onTimer () may unregister the timer and invalidate `it`. With a
		// 10 ms interval and a tick due at 100, running at 105 gives 110 and keeps the rhythm;
		// running at 135 gives 135, so missed ticks don't pile up.
		it->due = std::max (it->due + it->interval, now);
		timer.handler->onTimer ();
	}
}

void RunLoop::runFor (std::chrono::milliseconds duration)
{
	const Clock::time_point end = Clock::now () + duration;
	for (Clock::time_point now = Clock::now (); now < end; now = Clock::now ())
		runOnce (std::chrono::ceil<std::chrono::milliseconds> (end - now));
}

bool RunLoop::runUntil (const std::function<bool ()>& done, std::chrono::milliseconds limit)
{
	const Clock::time_point end = Clock::now () + limit;
	// The condition is tested before the time limit, so one that already holds gives true even
	// with a limit of 0.
	while (!done ())
	{
		const Clock::time_point now = Clock::now ();
		if (now >= end)
			return false;
		// Slices of at most 20 ms let `done` be asked again even when no descriptor or timer wakes
		// the loop.
		runOnce (std::min (std::chrono::ceil<std::chrono::milliseconds> (end - now), std::chrono::milliseconds (20)));
	}
	return true;
}

tresult PLUGIN_API RunLoop::queryInterface (const TUID iid, void** obj)
{
	if (FUnknownPrivate::iidEqual (iid, IRunLoop::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
	{
		addRef ();
		*obj = static_cast<IRunLoop*> (this);
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

} // namespace host
