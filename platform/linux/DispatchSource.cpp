// Dispatch sources on the main queue: bits merged from any thread, handled
// on the main run loop.
#include "MainRunLoop.h"

#include "OstrelPlatform/dispatch/dispatch.h"

namespace platform {

namespace {

class MainQueueSource : public dispatch_source_s
{
public:
	~MainQueueSource () override { cancel (); }

	void resume ()
	{
		if (!resumed.exchange (true) && !cancelled)
			mainRunLoop ().addDataSource (state);
	}

	void cancel ()
	{
		if (!cancelled.exchange (true) && resumed)
			mainRunLoop ().removeDataSource (state.get ());
	}

	// Set up before resume; the loop holds its own reference from then on.
	std::shared_ptr<MainRunLoop::DataSource> state = std::make_shared<MainRunLoop::DataSource> ();

private:
	std::atomic<bool> resumed {false};
	std::atomic<bool> cancelled {false};
};

MainQueueSource& cast (dispatch_source_t source)
{
	return *static_cast<MainQueueSource*> (source);
}

} // namespace

StrongRef<dispatch_source_s> dispatch_source_create_data_or (dispatch_queue_t /*queue: the main queue is the only one*/)
{
	return StrongRef<dispatch_source_s>::adopt (new MainQueueSource);
}

void dispatch_source_set_event_handler (dispatch_source_t source, dispatch_block_t handler)
{
	if (source)
		cast (source).state->handler = std::move (handler);
}

uintptr_t dispatch_source_get_data (dispatch_source_t source)
{
	return source ? cast (source).state->current : 0;
}

void dispatch_resume (dispatch_source_t source)
{
	if (source)
		cast (source).resume ();
}

void dispatch_source_merge_data (dispatch_source_t source, uintptr_t value)
{
	if (!source || !value)
		return;
	cast (source).state->pending.fetch_or (value, std::memory_order_acq_rel);
	mainRunLoop ().dataMerged ();
}

void dispatch_source_cancel (dispatch_source_t source)
{
	if (source)
		cast (source).cancel ();
}

} // namespace platform
