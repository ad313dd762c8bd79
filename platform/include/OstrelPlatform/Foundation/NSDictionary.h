// An immutable dictionary with string keys, as Foundation's NSDictionary.
#pragma once

#include "OstrelPlatform/Foundation/NSObject.h"
#include "OstrelPlatform/Foundation/StrongRef.h"

#include <map>
#include <string>

namespace platform {

class OSTREL_PLATFORM_API NSDictionary : public NSObject
{
public:
	using Storage = std::map<std::string, StrongRef<NSObject>>;

	static StrongRef<NSDictionary> dictionary ();
	static StrongRef<NSDictionary> dictionaryWithEntries (Storage entries);

	/** Deep equality over dictionaries, arrays, strings, numbers and data. */
	static bool objectsEqual (const NSObject* a, const NSObject* b);
	bool isEqualToDictionary (const NSDictionary& other) const { return objectsEqual (this, &other); }

	size_t count () const { return entries.size (); }
	/** The object for `key`, or null; not retained for the caller. */
	NSObject* objectForKey (const std::string& key) const;
	const Storage& allEntries () const { return entries; }

	std::string description () const override;
	const char* className () const override;

protected:
	explicit NSDictionary (Storage entries);
	Storage entries;
};

/** A dictionary that can change, as Foundation's NSMutableDictionary. */
class OSTREL_PLATFORM_API NSMutableDictionary : public NSDictionary
{
public:
	static StrongRef<NSMutableDictionary> dictionaryWithEntries (Storage entries = {});
	void setObject (StrongRef<NSObject> object, const std::string& key);
	const char* className () const override;

private:
	using NSDictionary::NSDictionary;
};

} // namespace platform
