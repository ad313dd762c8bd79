// The class identifiers of the four plug-in classes. Hosts store them in
// projects: they never change.
#pragma once

#include "pluginterfaces/base/funknown.h"

namespace tavok {

inline const Steinberg::FUID kOstrelClassID (0x4B459C35, 0x14F04565, 0x9D6F0D95, 0xC4FACD5E);
inline const Steinberg::FUID kOstrelFXClassID (0x6487BB04, 0x6CFA498C, 0xADEF1FFA, 0x271C88D4);
inline const Steinberg::FUID kOstrel16chClassID (0x100A2AD8, 0xEC29480F, 0xA3DA68BA, 0x2B2B00BB);
inline const Steinberg::FUID kOstrelFX16chClassID (0x6F6F4CE5, 0x6C0D4DCC, 0x953AF578, 0xA04E8E8F);

} // namespace tavok
