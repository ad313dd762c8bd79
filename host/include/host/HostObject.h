// Base for host-side interface objects that the host itself owns.
#pragma once

#include "pluginterfaces/base/funknown.h"

#include <atomic>

namespace host {

/** Reference counting for objects the host owns by value (event lists,
    parameter changes, streams on the stack): the plug-in may addRef and
    release them during a call, but never frees them. */
class HostOwnedRefCount
{
public:
	Steinberg::uint32 add () { return ++count; }
	Steinberg::uint32 remove () { return --count; }

private:
	std::atomic<Steinberg::uint32> count {1};
};

} // namespace host
