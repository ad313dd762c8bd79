// Dispatch queues, as libdispatch: the main queue runs its tasks one after
// another, in the order they were submitted, off the submitting thread.
#pragma once

#include "OstrelPlatform/Export.h"

#include <functional>

namespace platform {

struct dispatch_queue_s;
using dispatch_queue_t = dispatch_queue_s*;
/** A task; what it captures lives until the task has run (or been dropped at unload). */
using dispatch_block_t = std::function<void ()>;

OSTREL_PLATFORM_API dispatch_queue_t dispatch_get_main_queue ();
OSTREL_PLATFORM_API void dispatch_async (dispatch_queue_t queue, dispatch_block_t block);

} // namespace platform
