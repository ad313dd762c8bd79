/*
 * Counts references atomically inside the object, which deletes itself on the last release.
 */
#include "OstrelPlatform/Foundation/NSObject.h"

#include <cstdio>

namespace platform {

NSObject::NSObject () = default;
NSObject::~NSObject () = default;

void NSObject::retain () const
{
	refCount.fetch_add (1, std::memory_order_relaxed);
}

bool NSObject::tryRetain () const
{
	uint32_t count = refCount.load (std::memory_order_relaxed);
	// A failed exchange reloads count, so the loop ends once the count is raised or seen at zero;
	// a dying object is never revived.
	while (count != 0)
		if (refCount.compare_exchange_weak (count, count + 1, std::memory_order_acquire, std::memory_order_relaxed))
			return true;
	return false;
}

void NSObject::release () const
{
	// fetch_sub returns the count before the decrement, so 1 means this was the last reference.
	if (refCount.fetch_sub (1, std::memory_order_acq_rel) == 1)
		delete this;
}

uint32_t NSObject::retainCount () const
{
	return refCount.load (std::memory_order_relaxed);
}

const char* NSObject::className () const
{
	return "NSObject";
}

std::string NSObject::description () const
{
	char text[64];
	std::snprintf (text, sizeof text, "<%s: %p>", className (), static_cast<const void*> (this));
	return text;
}

} // namespace platform
