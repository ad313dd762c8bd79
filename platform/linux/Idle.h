// The count of platform work queued or running, for waitUntilIdle.
#pragma once

#include <chrono>

namespace platform {

void workAdded ();
void workDone ();
bool waitForNoWork (std::chrono::steady_clock::time_point deadline);

} // namespace platform
