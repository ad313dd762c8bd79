// The platform's services queue (the main queue is the main run loop's).
#pragma once

#include "WorkQueue.h"

namespace platform {

/** Audio-unit services: instantiations and view-controller requests. */
WorkQueue& servicesQueue ();

} // namespace platform
