#include "processor/HostOutbox.h"

namespace tavok {

void HostOutbox::postEdit (Steinberg::Vst::ParamID id, double normalized)
{
	std::lock_guard<std::mutex> lock (mutex);
	if (notices.size () >= kMaxHeld)
		notices.pop_front ();
	notices.push_back (Notice {Notice::Kind::edit, id, normalized});
}

void HostOutbox::postRackValues (const RackValues& values)
{
	std::lock_guard<std::mutex> lock (mutex);
	// The newest values stand for any number of such notices in a row.
	if (!notices.empty () && notices.back ().kind == Notice::Kind::rackValues)
	{
		notices.back ().values = values;
		return;
	}
	if (notices.size () >= kMaxHeld)
		notices.pop_front ();
	Notice notice {Notice::Kind::rackValues};
	notice.values = values;
	notices.push_back (notice);
}

bool HostOutbox::claim ()
{
	std::lock_guard<std::mutex> lock (mutex);
	if (delivering || notices.empty ())
		return false;
	delivering = true;
	return true;
}

bool HostOutbox::next (Notice& notice)
{
	std::lock_guard<std::mutex> lock (mutex);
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
