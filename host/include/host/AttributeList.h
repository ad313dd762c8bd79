// An attribute list the host fills for the plug-in (IInfoListener's channel
// context): strings and integers by id.
#pragma once

#include "host/HostObject.h"

#include "pluginterfaces/vst/ivstattributes.h"

#include <cstdint>
#include <map>
#include <string>

namespace host {

// Keeps two separate maps keyed by id, one for text and one for integers, so the same id can hold
// a value in each. Float and binary attributes are refused without being stored. Its lifetime
// belongs to whoever declares it, since the reference count never frees it.
class AttributeList : public Steinberg::Vst::IAttributeList
{
public:
	/** `utf8` as a string attribute. */
	void setText (const char* id, const std::string& utf8);

	Steinberg::tresult PLUGIN_API setInt (AttrID id, Steinberg::int64 value) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API getInt (AttrID id, Steinberg::int64& value) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API setFloat (AttrID, double) SMTG_OVERRIDE { return Steinberg::kNotImplemented; }
	// Leaves the output untouched, so a caller must check the result before reading it.
	Steinberg::tresult PLUGIN_API getFloat (AttrID, double&) SMTG_OVERRIDE { return Steinberg::kResultFalse; }
	Steinberg::tresult PLUGIN_API setString (AttrID id, const Steinberg::Vst::TChar* string) SMTG_OVERRIDE;
	// The size counts bytes, not characters: a buffer of 128 TChars is 256.
	Steinberg::tresult PLUGIN_API getString (AttrID id, Steinberg::Vst::TChar* string, Steinberg::uint32 sizeInBytes) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API setBinary (AttrID, const void*, Steinberg::uint32) SMTG_OVERRIDE { return Steinberg::kNotImplemented; }
	Steinberg::tresult PLUGIN_API getBinary (AttrID, const void*&, Steinberg::uint32&) SMTG_OVERRIDE { return Steinberg::kResultFalse; }

	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
	Steinberg::uint32 PLUGIN_API addRef () SMTG_OVERRIDE { return refs.add (); }
	// Deletes nothing even at zero; from the initial 1, a balanced addRef and release give 2, then
	// 1.
	Steinberg::uint32 PLUGIN_API release () SMTG_OVERRIDE { return refs.remove (); }

private:
	HostOwnedRefCount refs;
	std::map<std::string, std::u16string> strings;
	std::map<std::string, Steinberg::int64> ints;
};

} // namespace host
