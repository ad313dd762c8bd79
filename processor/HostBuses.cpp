/*
 * Lays the plug-in's stereo buses over the channels of the host's records, then hands out or
 * silences those channels. A Bus keeps a pointer into the records given to find, so find must run
 * again whenever they change.
 */
#include "processor/HostBuses.h"

#include <cstring>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

bool HostBuses::Bus::stereo (Sample32*& left, Sample32*& right) const
{
	if (!record || !record->channelBuffers32 || channelCount < 2)
		return false;
	left = record->channelBuffers32[firstChannel];
	right = record->channelBuffers32[firstChannel + 1];
	return left && right;
}

void HostBuses::Bus::clear (int32 numSamples) const
{
	if (!record || !record->channelBuffers32 || numSamples <= 0)
		return;
	for (int32 c = firstChannel; c < firstChannel + channelCount; ++c)
		if (Sample32* channel = record->channelBuffers32[c])
			std::memset (channel, 0, static_cast<size_t> (numSamples) * sizeof (Sample32));
}

void HostBuses::find (AudioBusBuffers* records, int32 recordCount, int32 busCount)
{
	found = 0;
	recordsUsed = 0;
	if (busCount > kMaxBuses)
		busCount = kMaxBuses;
	for (int32 r = 0; records && r < recordCount && found < busCount; ++r)
	{
		AudioBusBuffers& record = records[r];
		const int32 channels = record.numChannels > 0 ? record.numChannels : 0;
		// A larger record is cut into pairs, an odd last channel joining the last pair: 5 channels
		// give first channels 0 and 2 with counts 2 and 3.
		if (channels <= 3)
			buses[static_cast<size_t> (found++)] = Bus {&record, 0, channels};
		else
			for (int32 c = 0; c + 1 < channels && found < busCount; c += 2)
				buses[static_cast<size_t> (found++)] = Bus {&record, c, c + 3 == channels ? 3 : 2};
		recordsUsed = r + 1;
	}
	// Clears record pointers left by an earlier call.
	for (int32 b = found; b < kMaxBuses; ++b)
		buses[static_cast<size_t> (b)] = Bus {};
}

} // namespace tavok
