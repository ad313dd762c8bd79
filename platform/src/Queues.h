// The platform's two serial queues.
#pragma once

#include "WorkQueue.h"

namespace platform {

/** The main queue: main-thread work of the platform's users. */
WorkQueue& mainQueue ();
/** Audio-unit services: instantiations and view-controller requests. */
WorkQueue& servicesQueue ();

} // namespace platform
