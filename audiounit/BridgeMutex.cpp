#include "audiounit/BridgeMutex.h"

namespace tavok {

std::mutex bridgeMutex;

} // namespace tavok
