// The rack's render-time blocks as the audio thread sees them: one set,
// published whole, never freed while the audio thread may still use it.
#pragma once

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavok {

/** The input's recent past, per channel of the plug-in's input buses: what
    an effect passes on while bypassed. Made at wiring, for one latency. */
struct BypassDelay
{
	/** `channels` channels delaying by `latency` samples, for blocks of up to `maxBlock`. */
	BypassDelay (int channels, uint32_t latency, int maxBlock);

	int channels = 0;
	uint32_t latency = 0;
	size_t capacity = 0;
	size_t written = 0; // where the next block's first sample goes
	std::vector<float> samples;
};

struct RenderBlocks
{
	/** The generation of the unit these are of (see UnitPresence). */
	uint64_t generation = 0;
	platform::AURenderBlock renderBlock;
	platform::AUScheduleParameterBlock scheduleParameterBlock;
	platform::AUScheduleMIDIEventBlock scheduleMIDIEventBlock;
	/** Zeroed channel memory for pulls that have no host buffer, sized at
	    wiring for the maximum block. Written only by the audio thread. */
	mutable std::vector<float> scratch;
	platform::AUAudioFrameCount scratchFrames = 0;
	/** SysEx bytes of one block, sized at wiring (kSysExBytes each), used
	    only by the audio thread: the host's messages framed for the unit,
	    and the unit's messages held for the host until the block ends. */
	static constexpr size_t kSysExBytes = 64 * 1024;
	mutable std::vector<uint8_t> sysExIn;
	mutable std::vector<uint8_t> sysExOut;
	mutable size_t sysExOutUsed = 0;
	/** An effect's input delayed by the latency reported at wiring (null for an instrument). */
	mutable std::unique_ptr<BypassDelay> bypassDelay;
	/** The rate the unit was wired at. */
	double sampleRate = 0;
	/** The unit declares MPE: the host's notes reach it as MPE (MPEZone),
	    after its configuration, sent in the first block. */
	bool mpe = false;
	mutable bool mpeConfigured = false;

	/** A zeroed channel of `frames` frames (channel 0 or 1), or null when the block is larger than prepared. */
	float* silentChannel (int channel, platform::AUAudioFrameCount frames) const;
};

class PublishedRenderBlocks
{
public:
	PublishedRenderBlocks () = default;
	~PublishedRenderBlocks ();
	PublishedRenderBlocks (const PublishedRenderBlocks&) = delete;
	PublishedRenderBlocks& operator= (const PublishedRenderBlocks&) = delete;

	/** Control side: makes `blocks` the current set, then waits until the
	    audio thread has left the set it replaces before freeing it. */
	void publish (std::unique_ptr<RenderBlocks> blocks);
	/** Control side: no set from now on; returns once the audio thread is
	    out of the one it had, so the unit's resources and host blocks can
	    change under no render. */
	void withdraw () { publish (nullptr); }
	/** Control side: no set for a moment (a process call meanwhile renders
	    silence); returns the set once the audio thread is out of it, to be
	    published again. */
	std::unique_ptr<RenderBlocks> hold () { return exchange (nullptr); }

	/** Audio side: holds the current set (or null) for the scope of one process call. */
	class Reader
	{
	public:
		explicit Reader (PublishedRenderBlocks& published);
		~Reader ();
		Reader (const Reader&) = delete;
		Reader& operator= (const Reader&) = delete;
		const RenderBlocks* get () const { return blocks; }

	private:
		PublishedRenderBlocks& published;
		const RenderBlocks* blocks;
	};

private:
	std::unique_ptr<RenderBlocks> exchange (std::unique_ptr<RenderBlocks> blocks);

	std::atomic<RenderBlocks*> current {nullptr};
	std::atomic<RenderBlocks*> inUse {nullptr};
};

} // namespace tavok
