// The one lock of the module, shared by every processor: it keeps a
// processor's unit, its processing state and a pending state consistent.
#pragma once

#include <condition_variable>
#include <mutex>

namespace tavok {

extern std::mutex bridgeMutex;
/** Notified, with bridgeMutex, whenever an instantiation ends (a unit or none). */
extern std::condition_variable audioUnitArrival;

} // namespace tavok
