// Keyed archives over binary property lists, in the layout of Foundation's
// NSKeyedArchiver: what reads on one platform reads on the other.
#include "OstrelPlatform/Foundation/NSKeyedArchiver.h"

#include "BinaryPlist.h"

#include "OstrelPlatform/Foundation/NSArray.h"
#include "OstrelPlatform/Foundation/NSDictionary.h"
#include "OstrelPlatform/Foundation/NSNumber.h"
#include "OstrelPlatform/Foundation/NSString.h"

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

namespace {

// Bounds the recursion of both encode and decode. The root has depth 0, so a member at depth 128
// is accepted and one at 129 is refused.
constexpr size_t kMaxNesting = 128;
constexpr NSInteger kReadCorruptError = 4864;
constexpr NSInteger kWriteInvalidError = 4866;

StrongRef<NSError> archiveError (NSInteger code, const std::string& reason)
{
	return NSError::errorWithDomain ("NSCocoaErrorDomain", code, reason);
}

//---Writing-------------------------------------------------------------------

/** The chain of class names an archive records for a class, the class first. */
std::vector<const char*> classChain (const char* name)
{
	// The mutable containers record their immutable class as a middle link; other names are
	// followed directly by NSObject.
	if (std::strcmp (name, "NSMutableDictionary") == 0)
		return {"NSMutableDictionary", "NSDictionary", "NSObject"};
	if (std::strcmp (name, "NSMutableArray") == 0)
		return {"NSMutableArray", "NSArray", "NSObject"};
	return {name, "NSObject"};
}

/** The objects of a graph, each counted once (an object held more than once
    may be met on many paths), down to the nesting the archiver accepts. */
size_t countObjects (const NSObject* object, size_t depth, std::unordered_set<const NSObject*>& seen)
{
	if (!object || depth > kMaxNesting || (object->retainCount () > 1 && !seen.insert (object).second))
		return 0;
	size_t count = 1;
	if (auto* array = dynamic_cast<const NSArray*> (object))
		for (const auto& item : array->allObjects ())
			count += countObjects (item.get (), depth + 1, seen);
	else if (auto* dictionary = dynamic_cast<const NSDictionary*> (object))
		for (const auto& entry : dictionary->allEntries ())
			count += 1 + countObjects (entry.second.get (), depth + 1, seen);
	return count;
}

class Archiver
{
public:
	// Takes position 0, so UID 0 stands for null and the first real object gets UID 1.
	Archiver () { objects.push_back (static_cast<uint32_t> (plist.addString ("$null"))); }

	/** Room for a graph of `count` objects (keys included): an object makes
	    at most a record, two reference lists and a UID, each referred to
	    a few times, with at most a real's or a UID's bytes of scalars. */
	void expect (size_t count)
	{
		plist.expect (4 * count + 64, 8 * count + 64, 16 * count + 256);
		objects.reserve (count + 16);
	}

	/** The UID of `object` in $objects, encoding it first; false with `error`
	    set when it cannot be. An object already written is referred to again,
	    not written twice. */
	bool encode (const NSObject* object, uint64_t& uid, size_t depth)
	{
		if (!object)
		{
			uid = 0;
			return true;
		}
		// An object held once, by the container being written, cannot be met
		// again: only objects held more than once are looked up and recorded.
		const bool shared = object->retainCount () > 1;
		if (auto found = shared ? written.find (object) : written.end (); found != written.end ())
		{
			uid = found->second;
			return true;
		}
		if (depth > kMaxNesting)
			return fail ("nesting deeper than " + std::to_string (kMaxNesting));
		if (auto* text = dynamic_cast<const NSString*> (object))
			uid = encodeString (text->UTF8String ());
		else if (auto* number = dynamic_cast<const NSNumber*> (object))
		{
			switch (number->kind ())
			{
				case NSNumber::Kind::integer:
					uid = append (number->isUnsigned () ? plist.addUnsigned (number->unsignedLongLongValue ())
					                                    : plist.addInteger (number->longLongValue ()));
					break;
				case NSNumber::Kind::real: uid = append (plist.addReal (number->doubleValue ())); break;
				case NSNumber::Kind::boolean: uid = append (plist.addBoolean (number->boolValue ())); break;
			}
		}
		else if (auto* data = dynamic_cast<const NSData*> (object))
			uid = append (plist.addData (data->bytes (), data->length ()));
		else if (auto* array = dynamic_cast<const NSArray*> (object))
		{
			const size_t record = startRecord (object, shared, uid);
			std::vector<uint32_t>& items = scratch (depth, 0);
			for (const auto& item : array->allObjects ())
			{
				uint64_t child = 0;
				if (!encode (item.get (), child, depth + 1))
					return false;
				items.push_back (uidObject (child));
			}
			// In this order: the objects' order in the list is the archive's bytes.
			const uint32_t objectsKey = cachedKey (nsObjectsKey, "NS.objects");
			const auto itemList = static_cast<uint32_t> (plist.addArray (items));
			const uint32_t classKey = cachedKey (dollarClassKey, "$class");
			const uint32_t classRef = uidObject (classUID (dynamic_cast<const NSMutableArray*> (array) ? "NSMutableArray" : "NSArray"));
			const uint32_t keys[] = {objectsKey, classKey};
			const uint32_t values[] = {itemList, classRef};
			plist.setDictionary (record, keys, values);
			return true;
		}
		else if (auto* dictionary = dynamic_cast<const NSDictionary*> (object))
		{
			const size_t record = startRecord (object, shared, uid);
			std::vector<uint32_t>& keys = scratch (depth, 0);
			std::vector<uint32_t>& values = scratch (depth, 1);
			for (const auto& [name, value] : dictionary->allEntries ())
			{
				uint64_t valueUID = 0;
				keys.push_back (uidObject (encodeString (name)));
				if (!encode (value.get (), valueUID, depth + 1))
					return false;
				values.push_back (uidObject (valueUID));
			}
			const uint32_t keysKey = cachedKey (nsKeysKey, "NS.keys");
			const auto keyList = static_cast<uint32_t> (plist.addArray (keys));
			const uint32_t objectsKey = cachedKey (nsObjectsKey, "NS.objects");
			const auto valueList = static_cast<uint32_t> (plist.addArray (values));
			const uint32_t classKey = cachedKey (dollarClassKey, "$class");
			const uint32_t classRef =
			    uidObject (classUID (dynamic_cast<const NSMutableDictionary*> (dictionary) ? "NSMutableDictionary" : "NSDictionary"));
			const uint32_t recordKeys[] = {keysKey, objectsKey, classKey};
			const uint32_t recordValues[] = {keyList, valueList, classRef};
			plist.setDictionary (record, recordKeys, recordValues);
			return true;
		}
		else
			return fail (std::string ("objects of class ") + object->className () + " cannot be archived");
		if (shared)
			written.emplace (object, uid);
		return true;
	}

	StrongRef<NSData> finish (uint64_t rootUID)
	{
		const uint32_t rootKey = key ("root");
		const uint32_t rootRef = uidObject (rootUID);
		const auto top = static_cast<uint32_t> (plist.addDictionary ({&rootKey, 1}, {&rootRef, 1}));
		const auto objectList = static_cast<uint32_t> (plist.addArray (objects));
		const uint32_t versionKey = key ("$version");
		const auto version = static_cast<uint32_t> (plist.addInteger (100000));
		const uint32_t archiverKey = key ("$archiver");
		const uint32_t archiverName = key ("NSKeyedArchiver");
		const uint32_t topKey = key ("$top");
		const uint32_t objectsKey = key ("$objects");
		const uint32_t keys[] = {versionKey, archiverKey, topKey, objectsKey};
		const uint32_t values[] = {version, archiverName, top, objectList};
		return NSData::dataWithVector (plist.finish (plist.addDictionary (keys, values)));
	}

	StrongRef<NSError> error;

private:
	bool fail (const std::string& reason)
	{
		error = archiveError (kWriteInvalidError, reason);
		return false;
	}

	/** A container's record, given its UID before its members are written,
	    so that they can refer back to it. */
	size_t startRecord (const NSObject* object, bool shared, uint64_t& uid)
	{
		// The record is filled in by setDictionary once the members have their UIDs.
		const size_t record = plist.reserve ();
		uid = append (record);
		if (shared)
			written.emplace (object, uid);
		return record;
	}

	uint64_t append (size_t node)
	{
		objects.push_back (static_cast<uint32_t> (node));
		return objects.size () - 1;
	}

	uint32_t key (const char* text) { return static_cast<uint32_t> (plist.addString (text)); }
	/** A key every container record names, looked up once and kept: made
	    where it is first used, as every object is. */
	uint32_t cachedKey (uint32_t& kept, const char* text)
	{
		if (kept == kNoKey)
			kept = key (text);
		return kept;
	}
	/** The reference list of a container being written at `depth` (0: items
	    or keys, 1: values), empty, its memory kept for the next container. */
	std::vector<uint32_t>& scratch (size_t depth, size_t which)
	{
		while (lists.size () <= 2 * depth + which)
			lists.emplace_back ();
		std::vector<uint32_t>& list = lists[2 * depth + which];
		list.clear ();
		return list;
	}
	uint32_t uidObject (uint64_t uid) { return static_cast<uint32_t> (plist.addUID (uid)); }

	uint64_t encodeString (std::string_view text)
	{
		if (auto found = strings.find (text); found != strings.end ())
			return found->second;
		const uint64_t uid = append (plist.addString (text));
		strings.emplace (std::string (text), uid);
		return uid;
	}

	uint64_t classUID (const char* name)
	{
		if (auto found = classes.find (name); found != classes.end ())
			return found->second;
		std::vector<uint32_t> chain;
		for (const char* link : classChain (name))
			chain.push_back (key (link));
		const uint32_t classnameKey = key ("$classname");
		const uint32_t className = key (name);
		const uint32_t classesKey = key ("$classes");
		const auto chainList = static_cast<uint32_t> (plist.addArray (chain));
		const uint32_t keys[] = {classnameKey, classesKey};
		const uint32_t values[] = {className, chainList};
		const uint64_t uid = append (plist.addDictionary (keys, values));
		classes.emplace (name, uid);
		return uid;
	}

	static constexpr uint32_t kNoKey = UINT32_MAX;

	platform::bplist::Writer plist;
	std::vector<uint32_t> objects; // $objects: the property-list object of each UID
	// Stable as it grows: an outer container's list stays where it is while its members are written.
	std::deque<std::vector<uint32_t>> lists;
	uint32_t nsKeysKey = kNoKey;
	uint32_t nsObjectsKey = kNoKey;
	uint32_t dollarClassKey = kNoKey;
	// Keyed by bare address, without holding the objects: the caller must keep the tree alive and
	// unchanged while it is encoded.
	std::unordered_map<const NSObject*, uint64_t> written;
	std::map<std::string, uint64_t, std::less<>> strings;
	std::map<std::string, uint64_t, std::less<>> classes;
};

//---Reading-------------------------------------------------------------------

using platform::bplist::Document;
using PlistObject = platform::bplist::Object;

// Rebuilds the objects of a parsed archive: prepare must succeed first, then decode is given the
// root's UID. decode resolves a UID and guards against cycles and depth, decodeNode makes plain
// values, and decodeObject makes those with a class record, whose members come back to decode
// through decodeList. A null anywhere ends the whole decoding. The document and the budget are
// held by reference and must outlive it.
class Unarchiver
{
public:
	// In the initialisers `objectList` is the index passed in, which hides the member of that
	// name; `this->` reaches the array object itself. The caller has checked that the index names
	// an array.
	Unarchiver (const Document& document, size_t objectList, platform::bplist::Budget& budget)
	: plist (document), objectList (plist.object (objectList)), count (this->objectList.count), budget (budget)
	{
	}

	/** False when even the decoder's own records do not fit the budget. */
	bool prepare ()
	{
		// One record per property-list object: many UIDs may name one object,
		// which is decoded once.
		if (!spend (plist.size () * (sizeof (StrongRef<NSObject>) + 1 + sizeof (int32_t))))
			return false;
		memo.resize (plist.size ());
		state.resize (plist.size (), 0);
		classNames.resize (plist.size (), kUnknownClass);
		return true;
	}

	StrongRef<NSObject> decode (uint64_t uid, size_t depth)
	{
		// Document::ref does no range check, so this test has to come before it.
		if (uid >= count)
			return fail ("object reference out of range");
		if (uid == 0)
			return fail ("a null object where a value belongs");
		// From here on the work is tracked by property-list object: if UIDs 3 and 7 name the same
		// object, the second finds the first's result.
		const size_t node = plist.ref (objectList, uid);
		// State 0 is not reached yet, 1 is being decoded, 2 is done with its result in `memo`.
		if (state[node] == 2)
			return memo[node];
		if (state[node] == 1)
			return fail ("reference cycle");
		if (depth > kMaxNesting)
			return fail ("nesting deeper than " + std::to_string (kMaxNesting));
		// Set before decodeNode, which can come back to this object through its members; a
		// container that holds itself then meets state 1 and is refused instead of recursing.
		state[node] = 1;
		StrongRef<NSObject> result = decodeNode (node, depth);
		// The state stays 1 after a failure; that does no harm, as every caller passes the null up
		// and decoding stops.
		if (!result)
			return nullptr;
		state[node] = 2;
		memo[node] = result;
		return result;
	}

	StrongRef<NSError> error;

private:
	// What one decoded object costs besides its text or bytes: a shared
	// object is decoded once, but each dictionary holds its keys' text.
	static constexpr size_t kObjectCost = 48;
	// Values of classNames below zero: -1 for a class record not read yet, -2 for one read without
	// finding a usable name. From zero up they are indices into `names`.
	static constexpr int32_t kUnknownClass = -1;
	static constexpr int32_t kNoClass = -2;

	StrongRef<NSObject> fail (const std::string& reason)
	{
		// The first reason is kept, because callers may add a vaguer one on the way out: when the
		// budget runs out in lookup, decodeList goes on to report a missing key.
		if (!error)
			error = archiveError (kReadCorruptError, reason);
		return nullptr;
	}

	/** Counts what decoding builds; false once it passes what the input's size allows. */
	bool spend (size_t bytes)
	{
		if (budget.spend (bytes))
			return true;
		fail (platform::bplist::Budget::kExceeded);
		return false;
	}

	/** A key's value in a dictionary object; the keys it looks through are
	    counted too, so that no shape of input makes the lookups outgrow it. */
	size_t lookup (const PlistObject& dictionary, std::string_view key)
	{
		// A spent budget looks like an absent key to the caller, but `error` is then already set.
		if (!spend (dictionary.count))
			return SIZE_MAX;
		return plist.valueFor (dictionary, key);
	}

	// Makes the value for one property-list object; a null result means `error` is set. It does
	// not touch `state` or `memo`, which are decode's part.
	StrongRef<NSObject> decodeNode (size_t node, size_t depth)
	{
		const PlistObject& object = plist.object (node);
		switch (object.type)
		{
			case PlistObject::Type::asciiString:
			case PlistObject::Type::utf16String:
			{
				std::string text;
				if (!plist.text (node, text))
					return fail ("a string with an invalid or zero character");
				if (!spend (kObjectCost + text.size ()))
					return nullptr;
				return StrongRef<NSObject>::adopt (NSString::stringWithUTF8String (text));
			}
			case PlistObject::Type::integer:
				if (!spend (kObjectCost))
					return nullptr;
				// The parser sets isUnsigned from 2^63 up. Read as signed, the bits of 2^63 would
				// come out as -2^63.
				if (object.isUnsigned)
					return NSNumber::numberWithUnsignedLongLong (object.bits);
				return NSNumber::numberWithLongLong (static_cast<int64_t> (object.bits));
			case PlistObject::Type::real:
				if (!spend (kObjectCost))
					return nullptr;
				return NSNumber::numberWithDouble (object.real);
			case PlistObject::Type::boolean:
				if (!spend (kObjectCost))
					return nullptr;
				return NSNumber::numberWithBool (object.bits != 0);
			case PlistObject::Type::data:
				// The cost grows with the length: 1000 bytes of data take 1048 from the budget.
				if (!spend (kObjectCost + object.count))
					return nullptr;
				return NSData::dataWithBytes (plist.bytes (object), object.count);
			case PlistObject::Type::dict:
				return decodeObject (object, depth);
			default:
				// Arrays end here too: they are accepted only as the list inside a container's
				// record, which decodeList reads directly.
				return fail ("an object of a kind archives do not hold");
		}
	}

	/** The class name a record names; empty when it names none. Each class
	    record is read once, however many objects name it. */
	std::string classNameOf (const PlistObject& record)
	{
		const size_t classRef = lookup (record, "$class");
		if (classRef == SIZE_MAX || plist.object (classRef).type != PlistObject::Type::uid)
			return {};
		const uint64_t classUID = plist.object (classRef).bits;
		// The same bound as in decode, needed again because this UID does not pass through it.
		if (classUID >= count)
			return {};
		const size_t classRecord = plist.ref (objectList, classUID);
		if (classNames[classRecord] == kUnknownClass)
		{
			const size_t name = lookup (plist.object (classRecord), "$classname");
			std::string text;
			// Set before the attempt, so a record without a usable name is remembered as such and
			// not searched again for each object that names it.
			classNames[classRecord] = kNoClass;
			if (name != SIZE_MAX && plist.text (name, text) && spend (text.size ()))
			{
				classNames[classRecord] = static_cast<int32_t> (names.size ());
				names.push_back (std::move (text));
			}
		}
		return classNames[classRecord] >= 0 ? names[static_cast<size_t> (classNames[classRecord])] : std::string ();
	}

	// Decodes the members listed under `key` into `items`, in order. False means `error` is set
	// and `items` may be partly filled.
	bool decodeList (const PlistObject& record, const char* key, size_t depth, std::vector<StrongRef<NSObject>>& items)
	{
		const size_t listRef = lookup (record, key);
		// The comma discards the null that fail returns and gives false, to suit this method's
		// result type.
		if (listRef == SIZE_MAX || plist.object (listRef).type != PlistObject::Type::array)
			return fail (std::string ("missing ") + key), false;
		const PlistObject& list = plist.object (listRef);
		// Paid before the reserve, so a large count cannot allocate past the budget. Records that
		// share one list each pay for it, since each builds its own vector.
		if (!spend (kObjectCost + sizeof (StrongRef<NSObject>) * list.count))
			return false;
		items.reserve (list.count);
		for (uint32_t i = 0; i < list.count; ++i)
		{
			const PlistObject& reference = plist.object (plist.ref (list, i));
			if (reference.type != PlistObject::Type::uid)
				return fail (std::string ("an entry of ") + key + " is not a reference"), false;
			// One level deeper for each container, counted as encode counts it. A reference to UID
			// 0 fails here, so a list cannot hold null.
			StrongRef<NSObject> item = decode (reference.bits, depth + 1);
			if (!item)
				return false;
			items.push_back (std::move (item));
		}
		return true;
	}

	StrongRef<NSObject> decodeObject (const PlistObject& record, size_t depth)
	{
		const std::string name = classNameOf (record);
		if (name == "NSDictionary" || name == "NSMutableDictionary")
		{
			std::vector<StrongRef<NSObject>> keys;
			std::vector<StrongRef<NSObject>> values;
			if (!decodeList (record, "NS.keys", depth, keys) || !decodeList (record, "NS.objects", depth, values))
				return nullptr;
			// Must hold before the loop below, which uses one index for both lists.
			if (keys.size () != values.size ())
				return fail ("keys and objects differ in number");
			NSDictionary::Storage entries;
			for (size_t i = 0; i < keys.size (); ++i)
			{
				// Any object can stand in the key list of an archive, so the type is tested here
				// before its text is used.
				auto* key = dynamic_cast<NSString*> (keys[i].get ());
				if (!key)
					return fail ("a dictionary key that is not a string");
				// Each dictionary holds a copy of its keys' text.
				if (!spend (kObjectCost + key->UTF8String ().size ()))
					return nullptr;
				// A key that occurs twice keeps its later value.
				entries[key->UTF8String ()] = values[i];
			}
			if (name == "NSMutableDictionary")
				return NSMutableDictionary::dictionaryWithEntries (std::move (entries));
			return NSDictionary::dictionaryWithEntries (std::move (entries));
		}
		if (name == "NSArray" || name == "NSMutableArray")
		{
			std::vector<StrongRef<NSObject>> items;
			if (!decodeList (record, "NS.objects", depth, items))
				return nullptr;
			if (name == "NSMutableArray")
				return NSMutableArray::arrayWithObjects (std::move (items));
			return NSArray::arrayWithObjects (std::move (items));
		}
		if (name == "NSString" || name == "NSMutableString")
		{
			// The text is held in the record itself, not through a UID, so it goes to decodeNode
			// without passing decode. The type test below ensures that this call makes a string
			// and cannot recurse. Both class names give the same kind of string.
			const size_t text = lookup (record, "NS.string");
			const auto type = text == SIZE_MAX ? PlistObject::Type::null : plist.object (text).type;
			if (type != PlistObject::Type::asciiString && type != PlistObject::Type::utf16String)
				return fail ("a string without its text");
			return decodeNode (text, depth);
		}
		if (name == "NSData" || name == "NSMutableData")
		{
			// Held in the record like NS.string, and checked in the same way before decodeNode is
			// called.
			const size_t bytes = lookup (record, "NS.data");
			if (bytes == SIZE_MAX || plist.object (bytes).type != PlistObject::Type::data)
				return fail ("data without its bytes");
			return decodeNode (bytes, depth);
		}
		if (name.empty ())
			return fail ("an object without a class");
		// Class names from the archive are only compared with the fixed names above; none is used
		// to look up or create a class.
		return fail ("class '" + name + "' is not allowed in a state");
	}

	const Document& plist;
	const PlistObject& objectList;
	uint64_t count;
	platform::bplist::Budget& budget;
	// Per property-list object: what it decoded to, whether it is being or
	// has been decoded, and (class records) the index of its name.
	std::vector<StrongRef<NSObject>> memo;
	std::vector<uint8_t> state;
	std::vector<int32_t> classNames;
	std::vector<std::string> names;
};

} // namespace

StrongRef<NSData> NSKeyedArchiver::archivedDataWithRootObject (NSObject* root, bool /*requiringSecureCoding*/,
                                                               NSError** outError)
{
	Archiver archiver;
	std::unordered_set<const NSObject*> seen;
	archiver.expect (countObjects (root, 0, seen));
	uint64_t rootUID = 0;
	if (!archiver.encode (root, rootUID, 0))
	{
		NSErrorAssign (outError, archiver.error);
		return nullptr;
	}
	return archiver.finish (rootUID);
}

StrongRef<NSObject> NSKeyedUnarchiver::unarchiveTopLevelObjectWithData (NSData* data, NSError** outError)
{
	auto failWith = [outError] (const std::string& reason) -> StrongRef<NSObject> {
		NSErrorAssign (outError, archiveError (kReadCorruptError, reason));
		return nullptr;
	};
	if (!data)
		return failWith ("no data");
	Document plist;
	// One budget covers both parsing and decoding. An archive of 1000 bytes may build 16 * 1000 +
	// 65536 = 81536 bytes in all.
	platform::bplist::Budget budget (data->length ());
	const std::string problem = plist.parse (data->bytes (), data->length (), budget);
	if (!problem.empty ())
		return failWith (problem);
	const PlistObject& archive = plist.object (plist.top ());
	if (archive.type != PlistObject::Type::dict)
		return failWith ("not a keyed archive");
	// valueFor expects a dictionary, hence the type test before it. SIZE_MAX is ruled out first,
	// as it is not a valid index for textEquals.
	const size_t archiver = plist.valueFor (archive, "$archiver");
	if (archiver == SIZE_MAX || !plist.textEquals (archiver, "NSKeyedArchiver"))
		return failWith ("not a keyed archive");
	const size_t objects = plist.valueFor (archive, "$objects");
	const size_t top = plist.valueFor (archive, "$top");
	// The type and count tests establish what the Unarchiver's constructor relies on.
	if (objects == SIZE_MAX || plist.object (objects).type != PlistObject::Type::array || plist.object (objects).count == 0 ||
	    top == SIZE_MAX || plist.object (top).type != PlistObject::Type::dict)
		return failWith ("an archive without objects");
	// finish writes the root's UID under this key, as a UID object and not as the object itself.
	const size_t root = plist.valueFor (plist.object (top), "root");
	if (root == SIZE_MAX || plist.object (root).type != PlistObject::Type::uid)
		return failWith ("an archive without a root object");
	Unarchiver unarchiver (plist, objects, budget);
	// When prepare fails, spend has already set the error, so both failures are reported the same
	// way below.
	StrongRef<NSObject> result = unarchiver.prepare () ? unarchiver.decode (plist.object (root).bits, 0) : nullptr;
	if (!result)
		NSErrorAssign (outError, unarchiver.error);
	return result;
}

} // namespace platform
