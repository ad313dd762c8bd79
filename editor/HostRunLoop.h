// The run loop a host offers its plug-in views (VST 3 on Linux: the frame
// answers Linux::IRunLoop), lent to the platform so that main-thread work
// runs on the host's UI thread while an editor is open.
#pragma once

#include "OstrelPlatform/Foundation/StrongRef.h"
#include "OstrelPlatform/HostRunLoop.h"

#include "pluginterfaces/gui/iplugview.h"

namespace tavok {

/** The frame's run loop as the platform's, or null where the frame offers none. */
platform::StrongRef<platform::HostRunLoop> hostRunLoopOf (Steinberg::IPlugFrame* frame);

} // namespace tavok
