// The main thread's queue, on which a plug-in's platform delivers what it
// tells the host (the rack's arrival, parameter values). A host serves it.
#pragma once

#include <chrono>
#include <functional>

namespace host {

/** Serves the main queue until `done` answers true or `limit` has passed;
    returns `done`'s last answer. On macOS the calling thread, the main
    thread, runs the system's run loop meanwhile; on Linux the platform
    serves its main queue itself, and this waits until the platform is idle
    (no instantiation pending, the queue drained) before asking `done`. */
bool serveMainQueueUntil (const std::function<bool ()>& done, std::chrono::milliseconds limit);

} // namespace host
