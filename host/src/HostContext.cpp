/*
 * Identifies the host to a plug-in by name, declines requests to create objects, and counts its
 * own references, deleting itself when the last one is released.
 */
#include "host/HostContext.h"

namespace host {

using namespace Steinberg;

tresult PLUGIN_API HostContext::getName (Vst::String128 name)
{
	static const char text[] = "ostrel-host";
	size_t i = 0;
	// The name is ASCII, so widening each char gives valid UTF-16. Its 11 characters and the
	// terminator fit String128.
	for (; text[i]; ++i)
		name[i] = static_cast<char16> (text[i]);
	name[i] = 0;
	return kResultOk;
}

tresult PLUGIN_API HostContext::createInstance (TUID /*cid*/, TUID /*iid*/, void** obj)
{
	if (obj)
		*obj = nullptr;
	return kNotImplemented;
}

tresult PLUGIN_API HostContext::queryInterface (const TUID iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	QUERY_INTERFACE (iid, obj, FUnknown::iid, Vst::IHostApplication)
	QUERY_INTERFACE (iid, obj, Vst::IHostApplication::iid, Vst::IHostApplication)
	*obj = nullptr;
	return kNoInterface;
}

uint32 PLUGIN_API HostContext::addRef ()
{
	return ++refCount;
}

uint32 PLUGIN_API HostContext::release ()
{
	const uint32 left = --refCount;
	if (left == 0)
		delete this;
	return left;
}

} // namespace host
