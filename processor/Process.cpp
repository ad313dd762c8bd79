/*
 * Answers a process call with silence: it zeroes the host's output buffers, marks their channels
 * silent and returns, reading neither input audio nor parameter changes.
 */
#include "processor/OstrelVST3BridgeProcessor.h"

#include <cstring>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

/** Outputs are always defined: every channel the host gave is cleared. */
void clearOutputs (ProcessData& data)
{
	// Also keeps a negative count from turning into a huge size_t below.
	if (!data.outputs || data.numSamples <= 0)
		return;
	const auto bytes32 = static_cast<size_t> (data.numSamples) * sizeof (Sample32);
	const auto bytes64 = static_cast<size_t> (data.numSamples) * sizeof (Sample64);
	for (int32 bus = 0; bus < data.numOutputs; ++bus)
	{
		AudioBusBuffers& buffers = data.outputs[bus];
		if (data.symbolicSampleSize == kSample64)
		{
			if (buffers.channelBuffers64)
				for (int32 c = 0; c < buffers.numChannels; ++c)
					if (buffers.channelBuffers64[c])
						std::memset (buffers.channelBuffers64[c], 0, bytes64);
		}
		else if (buffers.channelBuffers32)
		{
			for (int32 c = 0; c < buffers.numChannels; ++c)
				if (buffers.channelBuffers32[c])
					std::memset (buffers.channelBuffers32[c], 0, bytes32);
		}
		// One bit per channel: two channels give (1 << 2) - 1 = 3. From 64 up every bit is set,
		// since shifting a 64-bit value by 64 is undefined.
		if (buffers.numChannels > 0)
			buffers.silenceFlags = buffers.numChannels >= 64 ? ~uint64 (0)
			                                                 : (uint64 (1) << buffers.numChannels) - 1;
	}
}

} // namespace

tresult PLUGIN_API OstrelVST3BridgeProcessor::process (ProcessData& data)
{
	clearOutputs (data);
	return kResultOk;
}

} // namespace tavok
