#include "audiounit/RenderBlocks.h"

#include <cstring>
#include <thread>

namespace tavok {

BypassDelay::BypassDelay (int channels, uint32_t latency, int maxBlock)
: channels (channels), latency (latency), capacity (static_cast<size_t> (latency) + static_cast<size_t> (maxBlock > 0 ? maxBlock : 0) + 1),
  samples (static_cast<size_t> (channels) * capacity, 0.f)
{
}

float* RenderBlocks::silentChannel (int channel, platform::AUAudioFrameCount frames) const
{
	if (frames > scratchFrames || channel < 0 || channel > 1)
		return nullptr;
	float* memory = scratch.data () + static_cast<size_t> (channel) * scratchFrames;
	// The unit may have written into what it was lent last time.
	std::memset (memory, 0, frames * sizeof (float));
	return memory;
}

PublishedRenderBlocks::~PublishedRenderBlocks ()
{
	delete current.load ();
}

void PublishedRenderBlocks::publish (std::unique_ptr<RenderBlocks> blocks)
{
	exchange (std::move (blocks));
}

std::unique_ptr<RenderBlocks> PublishedRenderBlocks::exchange (std::unique_ptr<RenderBlocks> blocks)
{
	RenderBlocks* old = current.exchange (blocks.release (), std::memory_order_seq_cst);
	if (!old)
		return nullptr;
	// The audio thread announces the set it uses before it re-reads the
	// current one, so once the old set is not announced it is no longer
	// reachable from it. One process call is the longest wait.
	while (inUse.load (std::memory_order_seq_cst) == old)
		std::this_thread::yield ();
	return std::unique_ptr<RenderBlocks> (old);
}

PublishedRenderBlocks::Reader::Reader (PublishedRenderBlocks& published) : published (published)
{
	RenderBlocks* blocks = published.current.load (std::memory_order_seq_cst);
	for (;;)
	{
		published.inUse.store (blocks, std::memory_order_seq_cst);
		RenderBlocks* again = published.current.load (std::memory_order_seq_cst);
		if (again == blocks)
			break;
		blocks = again;
	}
	this->blocks = blocks;
}

PublishedRenderBlocks::Reader::~Reader ()
{
	// Release: what this call did with its set happens before publish sees
	// the set left and frees it.
	published.inUse.store (nullptr, std::memory_order_release);
}

} // namespace tavok
