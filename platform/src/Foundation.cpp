// NSError, NSDictionary.
#include "OstrelPlatform/Foundation/NSDictionary.h"
#include "OstrelPlatform/Foundation/NSError.h"

#include <cstdio>

namespace platform {

NSError::NSError (std::string domain, NSInteger code, std::string description)
: errorDomain (std::move (domain)), errorCode (code), text (std::move (description))
{
}

StrongRef<NSError> NSError::errorWithDomain (std::string domain, NSInteger code, std::string description)
{
	return StrongRef<NSError>::adopt (new NSError (std::move (domain), code, std::move (description)));
}

std::string NSError::description () const
{
	// Gives, for instance, Error Domain=NSCocoaErrorDomain Code=4864 "no data".
	return "Error Domain=" + errorDomain + " Code=" + std::to_string (errorCode) + " \"" + text + "\"";
}

const char* NSError::className () const
{
	return "NSError";
}

NSDictionary::NSDictionary (Storage entries) : entries (std::move (entries)) {}

StrongRef<NSDictionary> NSDictionary::dictionary ()
{
	return StrongRef<NSDictionary>::adopt (new NSDictionary ({}));
}

StrongRef<NSDictionary> NSDictionary::dictionaryWithEntries (Storage entries)
{
	return StrongRef<NSDictionary>::adopt (new NSDictionary (std::move (entries)));
}

NSObject* NSDictionary::objectForKey (const std::string& key) const
{
	auto it = entries.find (key);
	// Null stands both for a missing key and for an entry whose value is null. The pointer is
	// borrowed from the dictionary, so it is good only while something keeps the object, such as
	// its entry here.
	return it == entries.end () ? nullptr : it->second.get ();
}

std::string NSDictionary::description () const
{
	std::string text = "{";
	for (const auto& [key, value] : entries)
		text += "\n    " + key + " = " + (value ? value->description () : "(null)") + ";";
	// Entries begin with their own line break, so an empty dictionary prints as {} on one line and
	// others put the closing brace on its own line. A nested dictionary's lines get no extra
	// indent.
	return text + (entries.empty () ? "}" : "\n}");
}

const char* NSDictionary::className () const
{
	return "NSDictionary";
}

StrongRef<NSMutableDictionary> NSMutableDictionary::dictionaryWithEntries (Storage entries)
{
	return StrongRef<NSMutableDictionary>::adopt (new NSMutableDictionary (std::move (entries)));
}

void NSMutableDictionary::setObject (StrongRef<NSObject> object, const std::string& key)
{
	// Replaces an existing value for the key. A null object is stored as an entry and does not
	// remove the key.
	entries[key] = std::move (object);
}

const char* NSMutableDictionary::className () const
{
	return "NSMutableDictionary";
}

} // namespace platform
