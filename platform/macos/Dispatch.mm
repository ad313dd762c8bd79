// The main queue is libdispatch's, and the main thread the application's.
#include "Native.h"

#include "OstrelPlatform/Foundation/NSThread.h"
#include "OstrelPlatform/dispatch/dispatch.h"

namespace platform {

namespace {
// The platform has one queue, the main queue; this stands for it.
char mainQueueTag;
dispatch_queue_s* const theMainQueue = reinterpret_cast<dispatch_queue_s*> (&mainQueueTag);
} // namespace

dispatch_queue_t dispatch_get_main_queue ()
{
	return theMainQueue;
}

void dispatch_async (dispatch_queue_t queue, dispatch_block_t block)
{
	if (queue != theMainQueue || !block)
		return;
	::dispatch_async (::dispatch_get_main_queue (), ^{
	  @autoreleasepool
	  {
		  block ();
	  }
	});
}

bool NSThread::isMainThread ()
{
	return [::NSThread isMainThread];
}

} // namespace platform
