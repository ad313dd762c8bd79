// Each class's factory presets, as the first unit of the class listed them:
// presets belong to the component, so later instances list them without
// waiting for their own unit. Under bridgeMutex.
#pragma once

#include "OstrelPlatform/Foundation/NSArray.h"
#include "OstrelPlatform/Foundation/StrongRef.h"

namespace tavok {

platform::StrongRef<platform::NSArray> classFactoryPresets (bool isFX, bool is16ch);
/** Keeps a non-empty list when the class has none yet. */
void rememberClassFactoryPresets (bool isFX, bool is16ch, platform::NSArray* presets);
/** At module exit: the next load may find other components. */
void forgetClassFactoryPresets ();

} // namespace tavok
