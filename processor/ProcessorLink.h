// How asynchronous work reaches a processor that may have been destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tavok {

class OstrelVST3BridgeProcessor;

/** Shared between a processor and the work it leaves behind (automation
    observers and steps). The processor clears it under the mutex in the same
    step in which its last reference goes, so a holder can take a reference
    of its own only while the processor is alive. */
struct ProcessorLink
{
	std::mutex mutex;
	OstrelVST3BridgeProcessor* processor = nullptr;

	/** The processor with one reference added for the caller, or null once it is gone. */
	OstrelVST3BridgeProcessor* acquire ();

	/** The restores so far: what the rack reported before the latest one,
	    and is still on its way, is older than it and is dropped. */
	std::atomic<uint32_t> restores {0};
};

} // namespace tavok
