// The threads a host has called process on. Some hosts call controller
// methods from them too (Ardour 7 turns a MIDI program change into
// setParamNormalized on its process thread while it fills a block's
// events): such calls must neither block nor allocate, and the plug-in may
// not call back into the host from them.
#pragma once

#include <array>
#include <atomic>
#include <thread>

namespace tavok {

class AudioThreads
{
public:
	/** Audio thread: counts the caller among them. No lock, no allocation. */
	void noteCurrent ()
	{
		const std::thread::id self = std::this_thread::get_id ();
		for (auto& slot : slots)
		{
			std::thread::id seen = slot.load (std::memory_order_relaxed);
			if (seen == self)
				return;
			if (seen == std::thread::id () && slot.compare_exchange_strong (seen, self, std::memory_order_relaxed))
				return;
			if (seen == self)
				return;
		}
		// More threads than slots (a host with a large process pool): the
		// oldest are known, and the rest are treated as any host thread.
	}

	/** Whether the caller is one of them. */
	bool isCurrent () const
	{
		const std::thread::id self = std::this_thread::get_id ();
		for (const auto& slot : slots)
		{
			const std::thread::id seen = slot.load (std::memory_order_relaxed);
			if (seen == self)
				return true;
			if (seen == std::thread::id ())
				return false;
		}
		return false;
	}

private:
	std::array<std::atomic<std::thread::id>, 16> slots {};
};

} // namespace tavok
