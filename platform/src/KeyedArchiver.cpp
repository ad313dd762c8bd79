// The keyed-archive layer over libplist's binary property lists.
#include "Foundation/NSKeyedArchiver.h"

#include "BinaryPlistCheck.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

#include <plist/plist.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Bounds the recursion of both encode and decode; the root is at depth 0, so depth 128 still
// passes and 129 is refused.
constexpr size_t kMaxNesting = 128;
constexpr NSInteger kReadCorruptError = 4864;
constexpr NSInteger kWriteInvalidError = 4866;

// plist_free frees a node with its children, so a PlistPtr may hold only a node that no container
// owns; hence the release calls where a held node is put into a dictionary.
struct PlistDeleter
{
	void operator() (plist_t node) const { plist_free (node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

StrongRef<NSError> archiveError (NSInteger code, const std::string& reason)
{
	return NSError::errorWithDomain ("NSCocoaErrorDomain", code, reason);
}

//---Writing-------------------------------------------------------------------

class Archiver
{
public:
	// Slot 0 holds "$null", so UID 0 means a null object and real ones start at 1.
	Archiver () : objects (plist_new_array ()) { plist_array_append_item (objects.get (), plist_new_string ("$null")); }

	/** The UID of `object` in $objects, encoding it first; false with `error` set when it cannot be. */
	bool encode (const NSObject* object, uint64_t& uid, size_t depth)
	{
		if (!object)
		{
			uid = 0;
			return true;
		}
		// Also what ends the recursion when a container holds itself, as encode has no cycle test
		// of its own.
		if (depth > kMaxNesting)
			return fail ("nesting deeper than " + std::to_string (kMaxNesting));
		if (auto* text = dynamic_cast<const NSString*> (object))
			return encodeString (text->UTF8String (), uid);
		if (auto* number = dynamic_cast<const NSNumber*> (object))
		{
			switch (number->kind ())
			{
				// Negative numbers travel as their unsigned bit pattern: -1 becomes
				// 18446744073709551615 here, and decodeNode casts it back to -1.
				case NSNumber::Kind::integer: uid = append (plist_new_uint (static_cast<uint64_t> (number->longLongValue ()))); break;
				case NSNumber::Kind::real: uid = append (plist_new_real (number->doubleValue ())); break;
				case NSNumber::Kind::boolean: uid = append (plist_new_bool (number->boolValue () ? 1 : 0)); break;
			}
			return true;
		}
		if (auto* data = dynamic_cast<const NSData*> (object))
		{
			uid = append (plist_new_data (reinterpret_cast<const char*> (data->bytes ()), data->length ()));
			return true;
		}
		if (auto* array = dynamic_cast<const NSArray*> (object))
		{
			// The slot is taken before the children are encoded, so a container's UID is lower
			// than those of objects first met inside it. For a root array of "a" and "b": array 1,
			// "a" 2, "b" 3, class record 4, and slot 1 ends as NS.objects [2, 3] with $class 4.
			uid = reserve ();
			plist_t refs = plist_new_array ();
			// Both names mean the same node: owner frees it if a child fails, and gives it up
			// below when the record takes it.
			PlistPtr owner (refs);
			for (const auto& item : array->allObjects ())
			{
				uint64_t child = 0;
				if (!encode (item.get (), child, depth + 1))
					return false;
				plist_array_append_item (refs, plist_new_uid (child));
			}
			plist_t record = plist_new_dict ();
			plist_dict_set_item (record, "NS.objects", owner.release ());
			plist_dict_set_item (record, "$class", plist_new_uid (classUID ("NSArray")));
			// Replaces the placeholder, which libplist frees, and hands the record to the array.
			plist_array_set_item (objects.get (), record, static_cast<uint32_t> (uid));
			return true;
		}
		// A subclass matches too, and is recorded as a plain NSDictionary. A container referred to
		// twice is written twice, since only strings and class records are shared.
		if (auto* dictionary = dynamic_cast<const NSDictionary*> (object))
		{
			uid = reserve ();
			PlistPtr keys (plist_new_array ());
			PlistPtr values (plist_new_array ());
			for (const auto& [key, value] : dictionary->allEntries ())
			{
				uint64_t keyUID = 0;
				uint64_t valueUID = 0;
				if (!encodeString (key, keyUID) || !encode (value.get (), valueUID, depth + 1))
					return false;
				plist_array_append_item (keys.get (), plist_new_uid (keyUID));
				plist_array_append_item (values.get (), plist_new_uid (valueUID));
			}
			plist_t record = plist_new_dict ();
			plist_dict_set_item (record, "NS.keys", keys.release ());
			plist_dict_set_item (record, "NS.objects", values.release ());
			plist_dict_set_item (record, "$class", plist_new_uid (classUID ("NSDictionary")));
			plist_array_set_item (objects.get (), record, static_cast<uint32_t> (uid));
			return true;
		}
		return fail (std::string ("objects of class ") + object->className () + " cannot be archived");
	}

	// Wraps the object list in the outer dictionary and serialises it. The list is moved into the
	// archive, so an Archiver can be finished only once and nothing may be encoded afterwards. A
	// null result sets no error here; the caller supplies one.
	StrongRef<NSData> finish (uint64_t rootUID)
	{
		PlistPtr archive (plist_new_dict ());
		plist_dict_set_item (archive.get (), "$version", plist_new_uint (100000));
		plist_dict_set_item (archive.get (), "$archiver", plist_new_string ("NSKeyedArchiver"));
		plist_t top = plist_new_dict ();
		plist_dict_set_item (top, "root", plist_new_uid (rootUID));
		plist_dict_set_item (archive.get (), "$top", top);
		plist_dict_set_item (archive.get (), "$objects", objects.release ());
		char* bytes = nullptr;
		uint32_t length = 0;
		plist_to_bin (archive.get (), &bytes, &length);
		if (!bytes)
			return nullptr;
		StrongRef<NSData> data = NSData::dataWithBytes (bytes, length);
		std::free (bytes);
		return data;
	}

	StrongRef<NSError> error;

private:
	bool fail (const std::string& reason)
	{
		error = archiveError (kWriteInvalidError, reason);
		return false;
	}

	// The array takes ownership of the node; its index there is the UID.
	uint64_t append (plist_t node)
	{
		plist_array_append_item (objects.get (), node);
		return plist_array_get_size (objects.get ()) - 1;
	}

	uint64_t reserve ()
	{
		return append (plist_new_string ("$null"));
	}

	// Equal strings share a UID, whether they serve as keys or values, so a key repeated in many
	// dictionaries is stored once. There is no failing path; the bool lets encode return the
	// result directly.
	bool encodeString (const std::string& text, uint64_t& uid)
	{
		auto found = strings.find (text);
		if (found != strings.end ())
		{
			uid = found->second;
			return true;
		}
		uid = append (plist_new_string (text.c_str ()));
		strings.emplace (text, uid);
		return true;
	}

	// Makes one class record per name, at first use. It has its own map because a string with the
	// text NSArray and the class record NSArray are different objects.
	uint64_t classUID (const char* name)
	{
		auto found = classes.find (name);
		if (found != classes.end ())
			return found->second;
		plist_t record = plist_new_dict ();
		plist_dict_set_item (record, "$classname", plist_new_string (name));
		plist_t chain = plist_new_array ();
		plist_array_append_item (chain, plist_new_string (name));
		plist_array_append_item (chain, plist_new_string ("NSObject"));
		plist_dict_set_item (record, "$classes", chain);
		const uint64_t uid = append (record);
		classes.emplace (name, uid);
		return uid;
	}

	PlistPtr objects;
	std::map<std::string, uint64_t> strings;
	std::map<std::string, uint64_t> classes;
};

//---Reading-------------------------------------------------------------------

class Unarchiver
{
public:
	// Members are initialised in declaration order, so count must stay declared before memo and
	// state, which are sized by it. The list is borrowed and has to outlive the Unarchiver.
	explicit Unarchiver (plist_t objects) : objects (objects), count (plist_array_get_size (objects)), memo (count), state (count, 0) {}

	// Turns the object at uid into its value, following references through decodeList. A state of
	// 0 means untouched, 1 being decoded and 2 done with the result in memo, so a shared object is
	// decoded once and its users get the same instance.
	StrongRef<NSObject> decode (uint64_t uid, size_t depth)
	{
		if (uid >= count)
			return fail ("object reference out of range");
		// Slot 0 is the writer's null placeholder; refusing it means that decoded containers hold
		// no null.
		if (uid == 0)
			return fail ("a null object where a value belongs");
		if (state[uid] == 2)
			return memo[uid];
		// Reaching an object still being decoded means that it contains itself. checkBinaryPlist
		// cannot see this, as it treats UIDs as plain data.
		if (state[uid] == 1)
			return fail ("reference cycle");
		if (depth > kMaxNesting)
			return fail ("nesting deeper than " + std::to_string (kMaxNesting));
		state[uid] = 1;
		StrongRef<NSObject> result = decodeNode (plist_array_get_item (objects, static_cast<uint32_t> (uid)), depth);
		if (!result)
			return nullptr;
		state[uid] = 2;
		memo[uid] = result;
		return result;
	}

	StrongRef<NSError> error;

private:
	StrongRef<NSObject> fail (const std::string& reason)
	{
		if (!error)
			error = archiveError (kReadCorruptError, reason);
		return nullptr;
	}

	static std::string stringValue (plist_t node)
	{
		// libplist hands out an allocated copy, so it is freed here once the string has been
		// built; a null result becomes an empty string.
		char* text = nullptr;
		plist_get_string_val (node, &text);
		std::string value = text ? text : "";
		std::free (text);
		return value;
	}

	bool uidOf (plist_t node, uint64_t& uid)
	{
		if (!node || plist_get_node_type (node) != PLIST_UID)
			return false;
		plist_get_uid_val (node, &uid);
		return true;
	}

	StrongRef<NSObject> decodeNode (plist_t node, size_t depth)
	{
		switch (plist_get_node_type (node))
		{
			case PLIST_STRING:
				return StrongRef<NSObject>::adopt (NSString::stringWithUTF8String (stringValue (node)));
			case PLIST_UINT:
			{
				uint64_t value = 0;
				plist_get_uint_val (node, &value);
				return NSNumber::numberWithLongLong (static_cast<int64_t> (value));
			}
			case PLIST_REAL:
			{
				double value = 0;
				plist_get_real_val (node, &value);
				return NSNumber::numberWithDouble (value);
			}
			case PLIST_BOOLEAN:
			{
				uint8_t value = 0;
				plist_get_bool_val (node, &value);
				return NSNumber::numberWithBool (value != 0);
			}
			case PLIST_DATA:
			{
				char* bytes = nullptr;
				uint64_t length = 0;
				plist_get_data_val (node, &bytes, &length);
				StrongRef<NSData> data = NSData::dataWithBytes (bytes, bytes ? length : 0);
				std::free (bytes);
				return data;
			}
			case PLIST_DICT:
				return decodeObject (node, depth);
			// Arrays and bare UIDs land here too: as an entry of $objects, a container has to be a
			// record with a $class.
			default:
				return fail ("an object of a kind archives do not hold");
		}
	}

	// Empty for any break in the chain, which decodeObject reports as an object without a class.
	// The class record is read directly and not through decode, because it describes a class and
	// has no $class of its own.
	std::string classNameOf (plist_t record)
	{
		uint64_t classUID = 0;
		if (!uidOf (plist_dict_get_item (record, "$class"), classUID) || classUID >= count)
			return {};
		plist_t classRecord = plist_array_get_item (objects, static_cast<uint32_t> (classUID));
		if (!classRecord || plist_get_node_type (classRecord) != PLIST_DICT)
			return {};
		plist_t name = plist_dict_get_item (classRecord, "$classname");
		if (!name || plist_get_node_type (name) != PLIST_STRING)
			return {};
		return stringValue (name);
	}

	bool decodeList (plist_t record, const char* key, size_t depth, std::vector<StrongRef<NSObject>>& items)
	{
		plist_t list = plist_dict_get_item (record, key);
		if (!list || plist_get_node_type (list) != PLIST_ARRAY)
			return fail (std::string ("missing ") + key), false;
		const uint32_t size = plist_array_get_size (list);
		items.reserve (size);
		for (uint32_t i = 0; i < size; ++i)
		{
			uint64_t uid = 0;
			if (!uidOf (plist_array_get_item (list, i), uid))
				return fail (std::string ("an entry of ") + key + " is not a reference"), false;
			StrongRef<NSObject> item = decode (uid, depth + 1);
			if (!item)
				return false;
			items.push_back (std::move (item));
		}
		return true;
	}

	StrongRef<NSObject> decodeObject (plist_t record, size_t depth)
	{
		// The names tested here are the only ones that yield an object; the mutable variants are
		// built the same way as the plain classes.
		const std::string name = classNameOf (record);
		if (name == "NSDictionary" || name == "NSMutableDictionary")
		{
			std::vector<StrongRef<NSObject>> keys;
			std::vector<StrongRef<NSObject>> values;
			if (!decodeList (record, "NS.keys", depth, keys) || !decodeList (record, "NS.objects", depth, values))
				return nullptr;
			if (keys.size () != values.size ())
				return fail ("keys and objects differ in number");
			NSDictionary::Storage entries;
			for (size_t i = 0; i < keys.size (); ++i)
			{
				auto* key = dynamic_cast<NSString*> (keys[i].get ());
				if (!key)
					return fail ("a dictionary key that is not a string");
				// With a repeated key the later value wins.
				entries[key->UTF8String ()] = values[i];
			}
			return NSDictionary::dictionaryWithEntries (std::move (entries));
		}
		if (name == "NSArray" || name == "NSMutableArray")
		{
			std::vector<StrongRef<NSObject>> items;
			if (!decodeList (record, "NS.objects", depth, items))
				return nullptr;
			return NSArray::arrayWithObjects (std::move (items));
		}
		if (name == "NSString" || name == "NSMutableString")
		{
			plist_t text = plist_dict_get_item (record, "NS.string");
			if (!text || plist_get_node_type (text) != PLIST_STRING)
				return fail ("a string without its text");
			return StrongRef<NSObject>::adopt (NSString::stringWithUTF8String (stringValue (text)));
		}
		if (name == "NSData" || name == "NSMutableData")
		{
			plist_t bytes = plist_dict_get_item (record, "NS.data");
			if (!bytes || plist_get_node_type (bytes) != PLIST_DATA)
				return fail ("data without its bytes");
			return decodeNode (bytes, depth);
		}
		if (name.empty ())
			return fail ("an object without a class");
		return fail ("class '" + name + "' is not allowed in a state");
	}

	plist_t objects;
	uint64_t count;
	std::vector<StrongRef<NSObject>> memo;
	std::vector<uint8_t> state;
};

} // namespace

// Encodes the graph from root, then serialises it. The secure-coding flag has no effect. A failure
// of either step returns null with an error for outError, the first with encode's reason, the
// second with a general one.
StrongRef<NSData> NSKeyedArchiver::archivedDataWithRootObject (NSObject* root, bool /*requiringSecureCoding*/,
                                                               NSError** outError)
{
	Archiver archiver;
	uint64_t rootUID = 0;
	if (!archiver.encode (root, rootUID, 0))
	{
		NSErrorAssign (outError, archiver.error);
		return nullptr;
	}
	StrongRef<NSData> data = archiver.finish (rootUID);
	if (!data)
		NSErrorAssign (outError, archiveError (kWriteInvalidError, "the property list could not be written"));
	return data;
}

StrongRef<NSObject> NSKeyedUnarchiver::unarchiveTopLevelObjectWithData (NSData* data, NSError** outError)
{
	auto failWith = [outError] (const std::string& reason) -> StrongRef<NSObject> {
		NSErrorAssign (outError, archiveError (kReadCorruptError, reason));
		return nullptr;
	};
	if (!data)
		return failWith ("no data");
	// Has to come before plist_from_bin. The limit of 32 counts nesting in the file, not in the
	// object graph: containers refer to each other by UID, so outer dictionary, $objects, record,
	// NS.objects and UID make 5 levels however deep the graph goes.
	const std::string problem = platform::checkBinaryPlist (data->bytes (), data->length (), 32);
	if (!problem.empty ())
		return failWith (problem);
	plist_t parsed = nullptr;
	// The cast to 32 bits loses nothing, as the check refused any size above UINT32_MAX.
	plist_from_bin (reinterpret_cast<const char*> (data->bytes ()), static_cast<uint32_t> (data->length ()), &parsed);
	PlistPtr archive (parsed);
	if (!archive || plist_get_node_type (archive.get ()) != PLIST_DICT)
		return failWith ("not a keyed archive");
	plist_t archiver = plist_dict_get_item (archive.get (), "$archiver");
	char* archiverName = nullptr;
	if (archiver && plist_get_node_type (archiver) == PLIST_STRING)
		plist_get_string_val (archiver, &archiverName);
	const bool keyed = archiverName && std::string (archiverName) == "NSKeyedArchiver";
	// free accepts null, so this also covers an $archiver that is absent or not a string.
	std::free (archiverName);
	if (!keyed)
		return failWith ("not a keyed archive");
	plist_t objects = plist_dict_get_item (archive.get (), "$objects");
	plist_t top = plist_dict_get_item (archive.get (), "$top");
	if (!objects || plist_get_node_type (objects) != PLIST_ARRAY || plist_array_get_size (objects) == 0 || !top ||
	    plist_get_node_type (top) != PLIST_DICT)
		return failWith ("an archive without objects");
	plist_t root = plist_dict_get_item (top, "root");
	uint64_t rootUID = 0;
	if (!root || plist_get_node_type (root) != PLIST_UID)
		return failWith ("an archive without a root object");
	plist_get_uid_val (root, &rootUID);
	Unarchiver unarchiver (objects);
	StrongRef<NSObject> result = unarchiver.decode (rootUID, 0);
	if (!result)
		NSErrorAssign (outError, unarchiver.error);
	return result;
}
