/*
 * Queues edits and value notices in order under a mutex, with two flags beside the queue for
 * latency and note expression. A deliverer calls claim once, then next until it returns false;
 * that last call ends the delivery, so a loop left early would block every later claim. The lock
 * is released between calls, so notices can be posted meanwhile.
 */
#include "processor/HostOutbox.h"

#include <utility>

namespace tavok {

void HostOutbox::postEdit (Steinberg::Vst::ParamID id, double normalized)
{
	std::lock_guard<std::mutex> lock (mutex);
	if (notices.size () >= kMaxHeld)
	{
		// Collapsed: the edits' values are in the controller, and the host reads them all.
		notices.clear ();
		// The overflowing edit still follows, so the queue restarts with two notices.
		notices.push_back (Notice {Notice::Kind::rackValues});
	}
	notices.push_back (Notice {Notice::Kind::edit, id, normalized});
}

void HostOutbox::postRackValues ()
{
	std::lock_guard<std::mutex> lock (mutex);
	// One such notice stands for any number of them in a row.
	if (!notices.empty () && notices.back ().kind == Notice::Kind::rackValues)
		return;
	if (notices.size () >= kMaxHeld)
		notices.clear ();
	notices.push_back (Notice {Notice::Kind::rackValues});
}

void HostOutbox::postLatencyChanged ()
{
	latencyChanged = true;
}

void HostOutbox::postNoteExpressionChanged ()
{
	noteExpressionChanged = true;
}

bool HostOutbox::claim ()
{
	std::lock_guard<std::mutex> lock (mutex);
	if (delivering || (notices.empty () && !latencyChanged && !noteExpressionChanged))
		return false;
	delivering = true;
	return true;
}

bool HostOutbox::next (Notice& notice)
{
	std::lock_guard<std::mutex> lock (mutex);
	// Flags go before queued notices; exchange lowers one as it is read, so a later post counts
	// anew.
	if (latencyChanged.exchange (false))
	{
		notice = Notice {Notice::Kind::latency};
		return true;
	}
	if (noteExpressionChanged.exchange (false))
	{
		notice = Notice {Notice::Kind::noteExpression};
		return true;
	}
	if (notices.empty ())
	{
		delivering = false;
		return false;
	}
	notice = notices.front ();
	notices.pop_front ();
	return true;
}

} // namespace tavok
