// What a host holds of an audio unit running in an extension's process
// that goes away (OSTREL_TEST_UNIT_ENDS): a stand-in that forwards to the
// unit until it ends, then answers as the system does for a dead
// extension, and posts the invalidation notice.
#pragma once

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"

#include <chrono>

namespace platform {

/** `unit` behind a stand-in that ends `after` its arrival. */
StrongRef<AUAudioUnit> endingAudioUnit (StrongRef<AUAudioUnit> unit);
/** When the system says that an extension ended: a while after, and how often. */
struct EndNotice
{
	std::chrono::milliseconds after {0};
	unsigned times = 1;
};

/** Logged with the stand-in's address when its extension ends, before the notice. */
inline constexpr const char* kExtensionEndedLine = "audio-unit extension of %p ended";

/** The stand-in's end is due: call once the unit has arrived. */
void scheduleEnd (AUAudioUnit* unit, std::chrono::milliseconds after, EndNotice notice);

} // namespace platform
