// The threads a host processes on. Some hosts call controller methods from
// them too (Ardour 7 turns a MIDI program change into setParamNormalized on
// its process thread while it fills a block's events): such calls must
// neither block nor allocate, and the plug-in may not call back into the
// host from them. A thread that also makes the host's control calls
// (setActive, setState: a host that does everything on one thread, such as
// an offline renderer or a validator) is no audio thread.
#pragma once

#include <array>
#include <atomic>
#include <thread>

namespace tavok {

class AudioThreads
{
public:
	/** process: counts the caller among the threads that process. No lock, no allocation. */
	void noteProcessing () { add (processing); }
	/** A control call (setActive, setState, getState, initialize). */
	void noteControl () { add (control); }

	/** Whether the caller processes and makes no control calls. */
	bool isCurrent () const
	{
		const std::thread::id self = std::this_thread::get_id ();
		return contains (processing, self) && !contains (control, self);
	}

private:
	using Threads = std::array<std::atomic<std::thread::id>, 16>;

	static void add (Threads& threads)
	{
		const std::thread::id self = std::this_thread::get_id ();
		for (auto& slot : threads)
		{
			std::thread::id seen = slot.load (std::memory_order_relaxed);
			if (seen == std::thread::id () && slot.compare_exchange_strong (seen, self, std::memory_order_relaxed))
				return;
			if (seen == self)
				return;
		}
		// More threads than slots (a host with a large thread pool): the
		// first are known, the rest are taken as any host thread.
	}

	static bool contains (const Threads& threads, std::thread::id self)
	{
		for (const auto& slot : threads)
		{
			const std::thread::id seen = slot.load (std::memory_order_relaxed);
			if (seen == self)
				return true;
			if (seen == std::thread::id ())
				return false;
		}
		return false;
	}

	Threads processing {};
	Threads control {};
};

} // namespace tavok
