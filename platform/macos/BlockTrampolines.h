// The unit's render-time blocks as platform blocks, and the host's platform
// blocks as blocks of the system's. Calling a wrapped block allocates
// nothing, takes no lock and sends no Objective-C message.
#pragma once

#include "Native.h"

namespace platform {

AURenderBlock platformRenderBlock (::AURenderBlock block);
AUScheduleParameterBlock platformScheduleParameterBlock (::AUScheduleParameterBlock block);
AUScheduleMIDIEventBlock platformScheduleMIDIEventBlock (::AUScheduleMIDIEventBlock block);

::AUHostTransportStateBlock nativeTransportStateBlock (AUHostTransportStateBlock block);
::AUHostMusicalContextBlock nativeMusicalContextBlock (AUHostMusicalContextBlock block);
::AUMIDIOutputEventBlock nativeMIDIOutputEventBlock (AUMIDIOutputEventBlock block);

} // namespace platform
