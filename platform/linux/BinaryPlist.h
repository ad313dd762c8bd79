// Binary property lists ("bplist00"), read into a flat table of objects and
// written from one, each in one pass over the objects: containers hold
// references into the table, so an object that several containers share
// is read, kept and written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::bplist {

struct Object
{
	enum class Type : uint8_t { null, boolean, integer, real, date, data, asciiString, utf16String, uid, array, set, dict };
	Type type = Type::null;
	// integer: a signed value, or (isUnsigned) one from 2^63 to 2^64 - 1.
	bool isUnsigned = false;
	uint64_t bits = 0; // boolean, integer (two's complement), uid
	double real = 0.0; // real, date
	// data and strings: bytes in the input; containers: references in `refs`.
	uint32_t at = 0;
	uint32_t count = 0; // bytes (data, ASCII), UTF-16 units, or references (a dictionary: keys, then as many values)
};

/** What reading an input may build, counted in bytes and shared by every
    step that reads it: however its parts overlap or repeat, an input never
    makes more than a fixed multiple of its size. */
class Budget
{
public:
	explicit Budget (size_t inputSize) : left (kFactor * inputSize + kAllowance) {}
	/** Takes `bytes` from what is left; false, taking nothing, when too few are left. */
	bool spend (size_t bytes)
	{
		if (bytes > left)
			return false;
		left -= bytes;
		return true;
	}

	static constexpr size_t kFactor = 16;
	static constexpr size_t kAllowance = 64 * 1024;
	static constexpr const char* kExceeded = "the archive would expand past what its size allows";

private:
	size_t left;
};

class Document
{
public:
	/** Reads `data`, which must outlive the document; empty when well formed,
	    otherwise what is wrong. What the document holds is taken from `budget`. */
	std::string parse (const uint8_t* data, size_t size, Budget& budget);

	size_t top () const { return topObject; }
	size_t size () const { return objects.size (); }
	const Object& object (size_t index) const { return objects[index]; }
	/** The i-th reference of a container (for a dictionary: its keys come first). */
	size_t ref (const Object& container, size_t i) const { return refs[container.at + i]; }
	const uint8_t* bytes (const Object& object) const { return data + object.at; }

	/** A string object's text as UTF-8; false for a string with an invalid
	    UTF-16 sequence or a zero character, or for an object of another kind. */
	bool text (size_t index, std::string& utf8) const;
	/** Whether `index` is a string with exactly this ASCII text. */
	bool textEquals (size_t index, std::string_view ascii) const;
	/** The value for an ASCII key in a dictionary object; SIZE_MAX when absent. */
	size_t valueFor (const Object& dictionary, std::string_view key) const;

private:
	std::string parseObject (uint64_t offset, Object& object, uint64_t end, Budget& budget);

	const uint8_t* data = nullptr;
	size_t length = 0;
	uint8_t refSize = 0;
	size_t topObject = 0;
	std::vector<Object> objects;
	std::vector<uint32_t> refs;
};

/** Builds a property list object by object; references are indices of
    objects added before. Each byte of a data object is copied once, into
    the finished list; everything is written in one allocation of the
    list's exact size. */
class Writer
{
public:
	size_t addString (std::string_view utf8); // equal texts share one object
	size_t addInteger (int64_t value);
	size_t addUnsigned (uint64_t value);
	size_t addReal (double value);
	size_t addBoolean (bool value);
	/** The bytes are not copied here: they must stay as they are until finish. */
	size_t addData (const uint8_t* bytes, size_t length);
	size_t addUID (uint64_t value); // equal UIDs share one object
	/** Room for about this many objects, references and scalar bytes, made
	    before adding them: the tables then never move while they grow (room
	    not used costs address space only). */
	void expect (size_t objects, size_t references, size_t payloadBytes);
	/** A container whose references are given later with setArray or setDictionary
	    (its members may be added after it). */
	size_t reserve ();
	void setArray (size_t index, std::span<const uint32_t> items);
	void setDictionary (size_t index, std::span<const uint32_t> keys, std::span<const uint32_t> values);
	size_t addArray (std::span<const uint32_t> items);
	size_t addDictionary (std::span<const uint32_t> keys, std::span<const uint32_t> values);

	std::vector<uint8_t> finish (size_t top) const;

private:
	struct Entry
	{
		uint8_t marker;        // the object's type nibble, as written
		uint32_t at;           // scalars and texts: bytes in `payload`; data: its index in `blobs`; containers: references in `refs`
		uint32_t payloadSize;
		uint32_t count;        // length nibble value: bytes, units or references
	};
	size_t add (Entry entry);
	/** The bytes the entry's object takes in the list, references of `refSize` bytes included. */
	size_t writtenSize (const Entry& entry, uint8_t refSize) const;

	std::vector<Entry> entries;
	std::vector<uint8_t> payload;
	std::vector<const uint8_t*> blobs; // data objects' bytes, the caller's
	std::vector<uint32_t> refs;
	std::map<std::string, size_t, std::less<>> strings;
	std::vector<uint32_t> uids; // the object of each UID value written so far; UIDs are dense
};

} // namespace platform::bplist
