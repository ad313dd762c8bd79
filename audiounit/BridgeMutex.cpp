#include "audiounit/BridgeMutex.h"

namespace tavok {

std::mutex bridgeMutex;
std::condition_variable audioUnitArrival;

} // namespace tavok
