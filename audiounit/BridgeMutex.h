// The one lock of the module, shared by every processor: it keeps a
// processor's unit, its processing state and a pending state consistent
// (see RackReadiness for what it guards and the lock order).
#pragma once

#include <mutex>

namespace tavok {

extern std::mutex bridgeMutex;

} // namespace tavok
