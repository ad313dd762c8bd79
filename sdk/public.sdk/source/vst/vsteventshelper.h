// Stand-in for the VST 3 SDK's event helpers (see sdk/README.md).
#pragma once

#include "pluginterfaces/vst/ivstevents.h"

#include <cstring>

namespace Steinberg {
namespace Vst {
namespace Helpers {

/** Clears every field of `event`, then sets the common header fields. */
inline Event& init (Event& event, uint16 type, int32 busIndex = 0, int32 sampleOffset = 0,
                    TQuarterNotes ppqPosition = 0, uint16 flags = 0)
{
	std::memset (&event, 0, sizeof (Event));
	event.type = type;
	event.busIndex = busIndex;
	event.sampleOffset = sampleOffset;
	event.ppqPosition = ppqPosition;
	event.flags = flags;
	return event;
}

} // namespace Helpers
} // namespace Vst
} // namespace Steinberg
