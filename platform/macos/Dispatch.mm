// The main queue is libdispatch's, and the main thread the application's.
#include "Native.h"

#include "OstrelPlatform/CoreFoundation/CFRunLoop.h"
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

const CFRunLoopMode kCFRunLoopDefaultMode = "kCFRunLoopDefaultMode";

CFRunLoopRunResult CFRunLoopRunInMode (CFRunLoopMode, CFTimeInterval seconds, bool returnAfterSourceHandled)
{
	// The one mode callers use is the default mode, where the main queue runs.
	@autoreleasepool
	{
		return static_cast<CFRunLoopRunResult> (
		    ::CFRunLoopRunInMode (::kCFRunLoopDefaultMode, seconds, returnAfterSourceHandled ? true : false));
	}
}

} // namespace platform

namespace platform {

namespace {

class NativeSource : public dispatch_source_s
{
public:
	NativeSource () : source (::dispatch_source_create (DISPATCH_SOURCE_TYPE_DATA_OR, 0, 0, ::dispatch_get_main_queue ())) {}
	~NativeSource () override
	{
		// A suspended source may not be released: resume it, cancelled.
		::dispatch_source_cancel (source);
		if (!resumed)
			::dispatch_resume (source);
	}

	::dispatch_source_t source;
	bool resumed = false;
};

NativeSource& cast (dispatch_source_t source)
{
	return *static_cast<NativeSource*> (source);
}

} // namespace

StrongRef<dispatch_source_s> dispatch_source_create_data_or (dispatch_queue_t)
{
	return StrongRef<dispatch_source_s>::adopt (new NativeSource);
}

void dispatch_source_set_event_handler (dispatch_source_t source, dispatch_block_t handler)
{
	if (!source)
		return;
	::dispatch_source_set_event_handler (cast (source).source, ^{
	  @autoreleasepool
	  {
		  if (handler)
			  handler ();
	  }
	});
}

uintptr_t dispatch_source_get_data (dispatch_source_t source)
{
	return source ? ::dispatch_source_get_data (cast (source).source) : 0;
}

void dispatch_resume (dispatch_source_t source)
{
	if (source && !cast (source).resumed)
	{
		cast (source).resumed = true;
		::dispatch_resume (cast (source).source);
	}
}

void dispatch_source_merge_data (dispatch_source_t source, uintptr_t value)
{
	if (source)
		::dispatch_source_merge_data (cast (source).source, value);
}

void dispatch_source_cancel (dispatch_source_t source)
{
	if (source)
		::dispatch_source_cancel (cast (source).source);
}

} // namespace platform
