// Where each of the plug-in's stereo buses lies in the bus records a host
// passes to process. Hosts give one record per bus, but may give more
// records than the plug-in has (Carla 2.5 passes its channel count as the
// record count) or pack a class's channels into one record (Carla 2.5 again,
// sixteen channels in bus 0 of a sixteen-channel class): a record that holds
// more than a pair holds the next buses' pairs too. A record is read only
// while buses are left to find, so none past what the host's records hold
// is ever touched. Audio thread; allocates nothing.
#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <array>

namespace tavok {

class HostBuses
{
public:
	static constexpr Steinberg::int32 kMaxBuses = 8;

	/** One of the plug-in's buses: the record it lies in (null where the host
	    gave none), and its channels there (all of a record it has alone). */
	struct Bus
	{
		Steinberg::Vst::AudioBusBuffers* record = nullptr;
		Steinberg::int32 firstChannel = 0;
		Steinberg::int32 channelCount = 0;

		/** Its two channels, or false where the record lacks them. */
		bool stereo (Steinberg::Vst::Sample32*& left, Steinberg::Vst::Sample32*& right) const;
		/** Its channels silent for `numSamples` (what it has of them). */
		void clear (Steinberg::int32 numSamples) const;
	};

	/** Finds the plug-in's `busCount` buses in the host's `records`. */
	void find (Steinberg::Vst::AudioBusBuffers* records, Steinberg::int32 recordCount, Steinberg::int32 busCount);
	/** The buses found: the plug-in's, or fewer where the host gave fewer. */
	Steinberg::int32 count () const { return found; }
	const Bus& operator[] (Steinberg::int32 bus) const { return buses[static_cast<size_t> (bus)]; }
	/** The records the buses lie in, in order (each counted once). */
	Steinberg::int32 recordCount () const { return recordsUsed; }

private:
	std::array<Bus, kMaxBuses> buses {};
	Steinberg::int32 found = 0;
	Steinberg::int32 recordsUsed = 0;
};

} // namespace tavok
