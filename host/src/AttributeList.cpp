/*
 * Stores integers and UTF-16 strings under ids and hands them out through IAttributeList. Each
 * kind has its own container, so one id can hold an integer and a string side by side. setInt and
 * setString refuse a null id, while the getters treat it as not found.
 */
#include "host/AttributeList.h"

#include "host/Strings.h"

#include <cstring>

namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

void AttributeList::setText (const char* id, const std::string& utf8)
{
	strings[id] = toUTF16 (utf8);
}

tresult PLUGIN_API AttributeList::setInt (AttrID id, int64 value)
{
	if (!id)
		return kInvalidArgument;
	ints[id] = value;
	return kResultTrue;
}

tresult PLUGIN_API AttributeList::getInt (AttrID id, int64& value)
{
	const auto it = id ? ints.find (id) : ints.end ();
	if (it == ints.end ())
		return kResultFalse;
	value = it->second;
	return kResultTrue;
}

tresult PLUGIN_API AttributeList::setString (AttrID id, const TChar* string)
{
	if (!id || !string)
		return kInvalidArgument;
	strings[id] = std::u16string (reinterpret_cast<const char16_t*> (string));
	return kResultTrue;
}

tresult PLUGIN_API AttributeList::getString (AttrID id, TChar* string, uint32 sizeInBytes)
{
	const auto it = id ? strings.find (id) : strings.end ();
	// One unit of room is the minimum: with less, the unsigned subtraction below would wrap to a
	// huge count.
	if (it == strings.end () || !string || sizeInBytes < sizeof (TChar))
		return kResultFalse;
	// Cut to fit, always terminated, as the SDK's host classes do.
	const size_t units = std::min<size_t> (it->second.size (), sizeInBytes / sizeof (TChar) - 1);
	// A buffer of 8 bytes holds 4 units, so "abcde" arrives as "abc" and its terminator.
	std::memcpy (string, it->second.data (), units * sizeof (TChar));
	string[units] = 0;
	return kResultTrue;
}

tresult PLUGIN_API AttributeList::queryInterface (const TUID iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	if (FUnknownPrivate::iidEqual (iid, IAttributeList::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
	{
		// The reference taken here belongs to the caller, who releases it.
		addRef ();
		*obj = static_cast<IAttributeList*> (this);
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

} // namespace host
