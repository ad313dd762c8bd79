/*
 * Wraps the run loop that a Linux host's plug frame may offer, registering small handler objects
 * that forward the host's callbacks to stored functions. hostRunLoopOf queries the frame and
 * returns the wrapper or null. The wrapper keeps its accepted handlers so that it can unregister
 * them by pointer later, at the latest when destroyed.
 */
#include "editor/HostRunLoop.h"

#include "base/source/fobject.h"

#include <utility>

namespace tavok {

using namespace Steinberg;

#if SMTG_OS_LINUX

namespace {

class FileHandler : public FObject, public Linux::IEventHandler
{
public:
	explicit FileHandler (platform::HostRunLoop::Callback ready) : ready (std::move (ready)) {}
	void PLUGIN_API onFDIsSet (Linux::FileDescriptor) override { ready (); }

	OBJ_METHODS (FileHandler, FObject)
	DEFINE_INTERFACES
		DEF_INTERFACE (Linux::IEventHandler)
	END_DEFINE_INTERFACES (FObject)
	REFCOUNT_METHODS (FObject)

private:
	platform::HostRunLoop::Callback ready;
};

class TimerHandler : public FObject, public Linux::ITimerHandler
{
public:
	explicit TimerHandler (platform::HostRunLoop::Callback fire) : fire (std::move (fire)) {}
	void PLUGIN_API onTimer () override { fire (); }

	OBJ_METHODS (TimerHandler, FObject)
	DEFINE_INTERFACES
		DEF_INTERFACE (Linux::ITimerHandler)
	END_DEFINE_INTERFACES (FObject)
	REFCOUNT_METHODS (FObject)

private:
	platform::HostRunLoop::Callback fire;
};

/** One handler per watched descriptor: hosts unregister a handler from all its descriptors at once. */
class PlugFrameRunLoop : public platform::HostRunLoop
{
public:
	explicit PlugFrameRunLoop (IPtr<Linux::IRunLoop> loop) : loop (std::move (loop)) {}
	// Runs while loop is still held, since unregistering goes through it.
	~PlugFrameRunLoop () override { stopWatching (); }

	bool watchFileDescriptor (int fd, Callback ready) override
	{
		// owned takes over the reference that new made, so a refused handler loses it on return.
		auto handler = owned (new FileHandler (std::move (ready)));
		if (loop->registerEventHandler (handler, fd) != kResultTrue)
			return false;
		handlers.push_back (handler);
		return true;
	}

	bool startTimer (uint32_t milliseconds, Callback fire) override
	{
		// One timer at a time: the old one goes first, so a refused registration leaves none
		// running.
		stopTimer ();
		auto handler = owned (new TimerHandler (std::move (fire)));
		if (loop->registerTimer (handler, milliseconds) != kResultTrue)
			return false;
		timer = handler;
		return true;
	}

	void stopTimer () override
	{
		if (timer)
			loop->unregisterTimer (timer);
		timer = nullptr;
	}

	// Ends the timer too; a second call finds nothing left to unregister.
	void stopWatching () override
	{
		stopTimer ();
		for (auto& handler : handlers)
			loop->unregisterEventHandler (handler);
		handlers.clear ();
	}

private:
	IPtr<Linux::IRunLoop> loop;
	std::vector<IPtr<FileHandler>> handlers;
	IPtr<TimerHandler> timer;
};

} // namespace

platform::StrongRef<platform::HostRunLoop> hostRunLoopOf (IPlugFrame* frame)
{
	if (!frame)
		return nullptr;
	FUnknownPtr<Linux::IRunLoop> loop (frame);
	if (!loop)
		return nullptr;
	// The IPtr takes a reference of its own, which outlasts the one the local loop drops on
	// return.
	return platform::StrongRef<platform::HostRunLoop>::adopt (new PlugFrameRunLoop (IPtr<Linux::IRunLoop> (loop.getInterface ())));
}

#else

platform::StrongRef<platform::HostRunLoop> hostRunLoopOf (IPlugFrame*)
{
	// Elsewhere the system's main run loop is the host's UI thread's.
	return nullptr;
}

#endif

} // namespace tavok
