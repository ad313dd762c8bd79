// A fixed-capacity event list: adding never allocates, so it is safe in process.
#pragma once

#include "host/HostObject.h"

#include "pluginterfaces/vst/ivstevents.h"

#include <vector>

namespace host {

class EventList : public Steinberg::Vst::IEventList
{
public:
	explicit EventList (Steinberg::int32 capacity = 1024);
	virtual ~EventList () = default;

	Steinberg::int32 PLUGIN_API getEventCount () SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) SMTG_OVERRIDE;
	/** kResultFalse once the list is full. */
	Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& e) SMTG_OVERRIDE;

	void clear () { count = 0; }
	const Steinberg::Vst::Event& at (Steinberg::int32 index) const { return events[static_cast<size_t> (index)]; }

	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
	Steinberg::uint32 PLUGIN_API addRef () SMTG_OVERRIDE { return refs.add (); }
	Steinberg::uint32 PLUGIN_API release () SMTG_OVERRIDE { return refs.remove (); }

private:
	std::vector<Steinberg::Vst::Event> events;
	Steinberg::int32 count = 0;
	HostOwnedRefCount refs;
};

} // namespace host
