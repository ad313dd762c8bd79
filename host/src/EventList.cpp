/*
 * Stores events in a vector sized once by the constructor, so adding one copies it into an
 * existing slot and allocates nothing. `count` marks the used part, and events beyond the capacity
 * are refused.
 */
#include "host/EventList.h"

namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A negative capacity becomes 0, and such a list refuses every event.
EventList::EventList (int32 capacity) : events (static_cast<size_t> (capacity > 0 ? capacity : 0)) {}

int32 PLUGIN_API EventList::getEventCount ()
{
	return count;
}

tresult PLUGIN_API EventList::getEvent (int32 index, Event& e)
{
	if (index < 0 || index >= count)
		return kInvalidArgument;
	e = events[static_cast<size_t> (index)];
	return kResultOk;
}

tresult PLUGIN_API EventList::addEvent (Event& e)
{
	if (count >= static_cast<int32> (events.size ()))
		return kResultFalse;
	// The copy is shallow: text or bytes an event points to must stay valid until it is read.
	events[static_cast<size_t> (count++)] = e;
	return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface (const TUID iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	QUERY_INTERFACE (iid, obj, FUnknown::iid, IEventList)
	QUERY_INTERFACE (iid, obj, IEventList::iid, IEventList)
	*obj = nullptr;
	return kNoInterface;
}

} // namespace host
