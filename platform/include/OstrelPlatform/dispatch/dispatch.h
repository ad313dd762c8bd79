// Dispatch queues, as libdispatch: the main queue runs its tasks one after
// another, in the order they were submitted, off the submitting thread.
#pragma once

#include "OstrelPlatform/Export.h"
#include "OstrelPlatform/Foundation/NSObject.h"
#include "OstrelPlatform/Foundation/StrongRef.h"

#include <cstdint>
#include <functional>

namespace platform {

struct dispatch_queue_s;
using dispatch_queue_t = dispatch_queue_s*;
/** A task; what it captures lives until the task has run (or been dropped at unload). */
using dispatch_block_t = std::function<void ()>;

OSTREL_PLATFORM_API dispatch_queue_t dispatch_get_main_queue ();
OSTREL_PLATFORM_API void dispatch_async (dispatch_queue_t queue, dispatch_block_t block);

// Dispatch sources of type DATA_OR: any thread merges bits into the source
// (no allocation, no lock: an audio thread may), and the event handler runs
// on the source's queue with the bits merged since it last ran, coalesced.
// Counted here, where libdispatch has dispatch_release.
class OSTREL_PLATFORM_API dispatch_source_s : public NSObject
{
public:
	const char* className () const override { return "OS_dispatch_source"; }

protected:
	dispatch_source_s () = default;
};
using dispatch_source_t = dispatch_source_s*;

/** dispatch_source_create (DISPATCH_SOURCE_TYPE_DATA_OR, 0, 0, queue): a new source, suspended. */
OSTREL_PLATFORM_API StrongRef<dispatch_source_s> dispatch_source_create_data_or (dispatch_queue_t queue);
OSTREL_PLATFORM_API void dispatch_source_set_event_handler (dispatch_source_t source, dispatch_block_t handler);
/** In the event handler: the bits merged for this run. */
OSTREL_PLATFORM_API uintptr_t dispatch_source_get_data (dispatch_source_t source);
OSTREL_PLATFORM_API void dispatch_resume (dispatch_source_t source);
/** Any thread, the audio thread included. */
OSTREL_PLATFORM_API void dispatch_source_merge_data (dispatch_source_t source, uintptr_t value);
/** No handler starts after this; one already running finishes. */
OSTREL_PLATFORM_API void dispatch_source_cancel (dispatch_source_t source);

} // namespace platform
