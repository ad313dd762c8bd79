/*
 * Reads and writes binary property lists. Document::parse checks the trailer, then visits the
 * offset table entry by entry, and parseObject turns each entry into an Object; strings and data
 * stay in the caller's bytes, while containers keep runs of indices in refs. Reading does not
 * recurse, so text, textEquals and valueFor follow references only when asked. Writer works the
 * other way round: the add methods collect entries, payload bytes and references, and each returns
 * the index by which containers name the object. finish then computes every size, makes one buffer
 * and fills objects, offset table and trailer.
 */
#include "BinaryPlist.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform::bplist {
namespace {

constexpr size_t kTrailerSize = 32;
constexpr size_t kHeaderSize = 8;

// Does no bounds check, so callers must have checked the range first. At most 8 bytes fit the
// result.
uint64_t readBigEndian (const uint8_t* p, size_t bytes)
{
	uint64_t value = 0;
	for (size_t i = 0; i < bytes; ++i)
		value = (value << 8) | p[i];
	return value;
}

// Appends the low `bytes` bytes of the value, highest first: 0x012C in 2 bytes gives 01 2C.
void writeBigEndian (std::vector<uint8_t>& out, uint64_t value, size_t bytes)
{
	for (size_t i = bytes; i-- > 0;)
		out.push_back (static_cast<uint8_t> (value >> (8 * i)));
}

/** 1, 2, 4 or 8: the fewest bytes of those that hold `value`. */
uint8_t bytesFor (uint64_t value)
{
	if (value <= 0xFF)
		return 1;
	if (value <= 0xFFFF)
		return 2;
	if (value <= 0xFFFFFFFFu)
		return 4;
	return 8;
}

// Expects a code point already checked by the caller, as text does. U+00E9 takes the two-byte
// branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void appendUTF8 (std::string& out, char32_t c)
{
	if (c < 0x80)
		out += static_cast<char> (c);
	else if (c < 0x800)
	{
		out += static_cast<char> (0xC0 | (c >> 6));
		out += static_cast<char> (0x80 | (c & 0x3F));
	}
	else if (c < 0x10000)
	{
		out += static_cast<char> (0xE0 | (c >> 12));
		out += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
		out += static_cast<char> (0x80 | (c & 0x3F));
	}
	else
	{
		out += static_cast<char> (0xF0 | (c >> 18));
		out += static_cast<char> (0x80 | ((c >> 12) & 0x3F));
		out += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
		out += static_cast<char> (0x80 | (c & 0x3F));
	}
}

/** UTF-8 as UTF-16 units; an invalid sequence becomes U+FFFD. */
std::vector<char16_t> toUTF16 (std::string_view utf8)
{
	std::vector<char16_t> units;
	units.reserve (utf8.size ());
	for (size_t i = 0; i < utf8.size ();)
	{
		const auto lead = static_cast<unsigned char> (utf8[i]);
		// How many continuation bytes the lead byte announces. 4 marks a byte that cannot start a
		// sequence, such as a stray continuation byte, which then becomes U+FFFD.
		const size_t extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 4;
		char32_t c = 0xFFFD;
		// A broken or cut-off sequence gives up only its first byte, so decoding resumes at the
		// very next one and the loop advances on each pass.
		size_t consumed = 1;
		if (extra <= 3 && i + extra < utf8.size ())
		{
			char32_t value = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
			bool whole = true;
			for (size_t k = 1; whole && k <= extra; ++k)
			{
				const auto next = static_cast<unsigned char> (utf8[i + k]);
				whole = (next & 0xC0) == 0x80;
				value = (value << 6) | (next & 0x3F);
			}
			// The least value each sequence length may encode. An overlong form such as C0 80
			// decodes to 0, below 0x80, and becomes a single U+FFFD, with both bytes consumed.
			static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
			if (whole)
			{
				consumed = extra + 1;
				if (value >= kLeast[extra] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF))
					c = value;
			}
		}
		i += consumed;
		if (c >= 0x10000)
		{
			// Splits into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose top bits 0x3D
			// give D83D and whose low ten bits 0x200 give DE00.
			c -= 0x10000;
			units.push_back (static_cast<char16_t> (0xD800 + (c >> 10)));
			units.push_back (static_cast<char16_t> (0xDC00 + (c & 0x3FF)));
		}
		else
			units.push_back (static_cast<char16_t> (c));
	}
	return units;
}

} // namespace

//---Reading-------------------------------------------------------------------

std::string Document::parse (const uint8_t* bytes, size_t size, Budget& budget)
{
	data = bytes;
	length = size;
	// Emptied first, so that a document can be parsed into again without keeping objects of the
	// previous input.
	objects.clear ();
	refs.clear ();
	if (!bytes || size < kHeaderSize + kTrailerSize || std::memcmp (bytes, "bplist00", kHeaderSize) != 0)
		return "not a binary property list";
	// Objects keep positions in the input as 32-bit numbers, so a larger input could not be
	// addressed.
	if (size > std::numeric_limits<uint32_t>::max ())
		return "property list too large";
	const uint8_t* trailer = bytes + size - kTrailerSize;
	const uint8_t offsetSize = trailer[6];
	refSize = trailer[7];
	const uint64_t count = readBigEndian (trailer + 8, 8);
	const uint64_t top = readBigEndian (trailer + 16, 8);
	const uint64_t tableAt = readBigEndian (trailer + 24, 8);
	if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8)
		return "bad integer sizes in the trailer";
	// An empty list is refused, so a parsed document has a top object. Bounding the count by the
	// size also keeps the products below from overflowing.
	if (count == 0 || count > size || top >= count)
		return "object count or top object out of range";
	// Dividing the room left, instead of multiplying the count, cannot overflow. With 18 bytes
	// between the table's start and the trailer, 2-byte offsets allow at most 9 objects.
	if (tableAt < kHeaderSize + 1 || tableAt > size - kTrailerSize || count > (size - kTrailerSize - tableAt) / offsetSize)
		return "offset table out of range";
	// Offsets may name the same bytes many times over: what each entry
	// builds is counted, not the bytes it covers.
	if (!budget.spend (static_cast<size_t> (count) * sizeof (Object)))
		return Budget::kExceeded;
	// The table gets its full size before any object is read, because parseObject checks
	// references against it and a container may name objects that come later.
	objects.resize (count);
	for (uint64_t i = 0; i < count; ++i)
	{
		const uint64_t offset = readBigEndian (bytes + tableAt + i * offsetSize, offsetSize);
		// Objects lie between the header and the offset table, so parseObject can read the marker
		// byte without a further check.
		if (offset < kHeaderSize || offset >= tableAt)
			return "object offset out of range";
		std::string problem = parseObject (offset, objects[i], tableAt, budget);
		if (!problem.empty ())
			return problem;
	}
	topObject = static_cast<size_t> (top);
	return {};
}

// Reads the one object at `offset` without following its references. `end` is where the offset
// table starts, and no object may reach past it. Returns an empty string on success.
std::string Document::parseObject (uint64_t offset, Object& object, uint64_t end, Budget& budget)
{
	uint64_t at = offset;
	const uint8_t marker = data[at++];
	const uint8_t kind = marker >> 4;
	uint64_t n = marker & 0x0F;
	// `at` never passes `end`, so the subtraction cannot wrap; comparing against the remainder
	// also avoids overflow in a sum with a huge length.
	auto need = [&] (uint64_t bytes) { return bytes <= end - at; };

	// Lengths of 15 and more follow as an integer object.
	if ((kind == 0x4 || kind == 0x5 || kind == 0x6 || kind == 0xA || kind == 0xC || kind == 0xD) && n == 0x0F)
	{
		// The low nibble of the integer's marker is the exponent of its width, so 0 to 3 mean 1,
		// 2, 4 or 8 bytes. After 5F, the bytes 11 01 2C give a length of 300.
		if (!need (1) || (data[at] >> 4) != 0x1 || (data[at] & 0x0F) > 3)
			return "a length that is not an integer";
		const size_t bytes = size_t (1) << (data[at] & 0x0F);
		++at;
		if (!need (bytes))
			return "an object runs past the object table";
		n = readBigEndian (data + at, bytes);
		at += bytes;
	}
	switch (kind)
	{
		case 0x0:
			if (marker == 0x00)
				object.type = Object::Type::null;
			else if (marker == 0x08 || marker == 0x09)
			{
				object.type = Object::Type::boolean;
				object.bits = marker == 0x09;
			}
			else
				return "an unknown object marker";
			return {};
		case 0x1:
		{
			if (n > 4)
				return "an integer wider than 16 bytes";
			const size_t bytes = size_t (1) << n;
			if (!need (bytes))
				return "an object runs past the object table";
			object.type = Object::Type::integer;
			if (bytes == 16)
			{
				// A signed 128-bit value: what fits 64 bits unsigned or signed is kept.
				const uint64_t high = readBigEndian (data + at, 8);
				const uint64_t low = readBigEndian (data + at + 8, 8);
				// With a zero high half the value is not negative, and isUnsigned is set only when
				// it exceeds the signed range. Otherwise the high half must be all ones and the
				// low half's top bit set, which is a negative number that fits 64 bits.
				if (high == 0)
					object.isUnsigned = low > uint64_t (std::numeric_limits<int64_t>::max ());
				else if (!(high == ~uint64_t (0) && (low >> 63)))
					return "an integer out of the 64-bit range";
				object.bits = low;
			}
			else
				object.bits = readBigEndian (data + at, bytes); // 8 bytes: two's complement as it stands
			return {};
		}
		case 0x2:
		case 0x3:
		{
			// The nibble is again an exponent: a real has 4 or 8 bytes, a date always 8.
			if ((kind == 0x2 && n != 2 && n != 3) || (kind == 0x3 && n != 3))
				return "a real or date of an unknown width";
			const size_t bytes = size_t (1) << n;
			if (!need (bytes))
				return "an object runs past the object table";
			object.type = kind == 0x2 ? Object::Type::real : Object::Type::date;
			const uint64_t raw = readBigEndian (data + at, bytes);
			// A 4-byte real is reinterpreted as a float and then widened, so users of the object
			// find a double in either case.
			if (bytes == 4)
			{
				float value;
				const auto narrow = static_cast<uint32_t> (raw);
				std::memcpy (&value, &narrow, 4);
				object.real = value;
			}
			else
				std::memcpy (&object.real, &raw, 8);
			return {};
		}
		case 0x4:
		case 0x5:
		case 0x6:
		{
			const uint64_t bytes = kind == 0x6 ? 2 * n : n;
			// Testing n against `end` first matters for UTF-16: doubling a huge n may wrap to a
			// small byte count that would pass the second test.
			if (n > end || !need (bytes))
				return "an object runs past the object table";
			object.type = kind == 0x4 ? Object::Type::data : kind == 0x5 ? Object::Type::asciiString : Object::Type::utf16String;
			object.at = static_cast<uint32_t> (at);
			object.count = static_cast<uint32_t> (n);
			return {};
		}
		case 0x8:
		{
			// The nibble holds the width less one, so 0x80 has one byte and 0x87 has eight.
			if (n > 7)
				return "a UID wider than 8 bytes";
			if (!need (n + 1))
				return "an object runs past the object table";
			object.type = Object::Type::uid;
			object.bits = readBigEndian (data + at, n + 1);
			return {};
		}
		case 0xA:
		case 0xC:
		case 0xD:
		{
			const uint64_t references = kind == 0xD ? 2 * n : n;
			if (n > end || references > (end - at) / refSize)
				return "a container runs past the object table";
			// Charged before the references are stored: many offsets may name the same container,
			// and each one adds its own copy to refs.
			if (!budget.spend (static_cast<size_t> (references) * sizeof (uint32_t)))
				return Budget::kExceeded;
			object.type = kind == 0xA ? Object::Type::array : kind == 0xC ? Object::Type::set : Object::Type::dict;
			// Since parsing does not recurse, nothing else is appended to refs meanwhile, and the
			// container's references stay in one contiguous run.
			object.at = static_cast<uint32_t> (refs.size ());
			object.count = static_cast<uint32_t> (n);
			for (uint64_t i = 0; i < references; ++i, at += refSize)
			{
				const uint64_t ref = readBigEndian (data + at, refSize);
				if (ref >= objects.size ())
					return "object reference out of range";
				refs.push_back (static_cast<uint32_t> (ref));
			}
			return {};
		}
		default:
			return "an unknown object marker";
	}
}

// On false, `utf8` may hold the part decoded so far. The object's range was checked by parse, so
// only the characters are checked here.
bool Document::text (size_t index, std::string& utf8) const
{
	const Object& object = objects[index];
	const uint8_t* p = data + object.at;
	utf8.clear ();
	if (object.type == Object::Type::asciiString)
	{
		for (uint32_t i = 0; i < object.count; ++i)
			if (p[i] == 0 || p[i] >= 0x80)
				return false;
		utf8.assign (reinterpret_cast<const char*> (p), object.count);
		return true;
	}
	if (object.type != Object::Type::utf16String)
		return false;
	utf8.reserve (object.count);
	for (uint32_t i = 0; i < object.count; ++i)
	{
		char32_t c = static_cast<char32_t> (readBigEndian (p + 2 * i, 2));
		if (c >= 0xD800 && c <= 0xDBFF)
		{
			if (i + 1 >= object.count)
				return false;
			const auto low = static_cast<char32_t> (readBigEndian (p + 2 * (i + 1), 2));
			if (low < 0xDC00 || low > 0xDFFF)
				return false;
			// Joins the pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which
			// is U+1F600. The extra increment then skips the low half.
			c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
			++i;
		}
		else if ((c >= 0xDC00 && c <= 0xDFFF) || c == 0)
			return false;
		appendUTF8 (utf8, c);
	}
	return true;
}

// Compares raw bytes, so a string stored as UTF-16 does not match even if its text is the same.
bool Document::textEquals (size_t index, std::string_view ascii) const
{
	const Object& object = objects[index];
	return object.type == Object::Type::asciiString && object.count == ascii.size () &&
	       std::memcmp (data + object.at, ascii.data (), ascii.size ()) == 0;
}

// Scans the keys in order, so the first of several equal keys wins. Values follow all the keys:
// with 3 entries, the key at reference 1 has its value at reference 4.
size_t Document::valueFor (const Object& dictionary, std::string_view key) const
{
	if (dictionary.type != Object::Type::dict)
		return SIZE_MAX;
	for (uint32_t i = 0; i < dictionary.count; ++i)
		if (textEquals (ref (dictionary, i), key))
			return ref (dictionary, dictionary.count + i);
	return SIZE_MAX;
}

//---Writing-------------------------------------------------------------------

size_t Writer::add (Entry entry)
{
	entries.push_back (entry);
	return entries.size () - 1;
}

// Sharing is decided by the UTF-8 bytes as given. One byte outside ASCII makes the whole string
// UTF-16.
size_t Writer::addString (std::string_view utf8)
{
	if (auto found = strings.find (utf8); found != strings.end ())
		return found->second;
	bool ascii = true;
	for (char c : utf8)
		ascii = ascii && static_cast<unsigned char> (c) < 0x80;
	const auto at = static_cast<uint32_t> (payload.size ());
	size_t index;
	if (ascii)
	{
		payload.insert (payload.end (), utf8.begin (), utf8.end ());
		index = add ({0x5, at, static_cast<uint32_t> (utf8.size ()), static_cast<uint32_t> (utf8.size ())});
	}
	else
	{
		const std::vector<char16_t> units = toUTF16 (utf8);
		for (char16_t unit : units)
			writeBigEndian (payload, unit, 2);
		// Size and count differ here: a lone U+00E9 is one unit, written as the length, but two
		// payload bytes.
		index = add ({0x6, at, static_cast<uint32_t> (2 * units.size ()), static_cast<uint32_t> (units.size ())});
	}
	strings.emplace (std::string (utf8), index);
	return index;
}

// A negative value always takes 8 bytes, because the reader extends shorter integers with zeros:
// 200 is stored as the single byte C8, and -1 as eight bytes FF.
size_t Writer::addInteger (int64_t value)
{
	const auto at = static_cast<uint32_t> (payload.size ());
	// 1, 2 and 4 bytes are unsigned; 8 bytes signed.
	const uint8_t bytes = value < 0 ? 8 : bytesFor (static_cast<uint64_t> (value));
	writeBigEndian (payload, static_cast<uint64_t> (value), bytes);
	return add ({0x1, at, bytes, 0});
}

size_t Writer::addUnsigned (uint64_t value)
{
	if (value <= uint64_t (std::numeric_limits<int64_t>::max ()))
		return addInteger (static_cast<int64_t> (value));
	// Past the signed range: 16 bytes, as a positive 128-bit value.
	const auto at = static_cast<uint32_t> (payload.size ());
	// The zero high half is what tells the reader that the set top bit of the low half is no sign.
	writeBigEndian (payload, 0, 8);
	writeBigEndian (payload, value, 8);
	return add ({0x1, at, 16, 0});
}

size_t Writer::addReal (double value)
{
	const auto at = static_cast<uint32_t> (payload.size ());
	uint64_t raw;
	std::memcpy (&raw, &value, 8);
	writeBigEndian (payload, raw, 8);
	return add ({0x2, at, 8, 0});
}

size_t Writer::addBoolean (bool value)
{
	// Nothing goes to the payload: count carries the complete marker byte, 8 for false and 9 for
	// true, which finish writes as it stands.
	return add ({0x0, 0, 0, value ? 9u : 8u});
}

size_t Writer::addData (const uint8_t* bytes, size_t length)
{
	blobs.push_back (bytes);
	return add ({0x4, static_cast<uint32_t> (blobs.size () - 1), static_cast<uint32_t> (length), static_cast<uint32_t> (length)});
}

size_t Writer::addUID (uint64_t value)
{
	constexpr uint32_t kNone = UINT32_MAX;
	// The UID itself is the index into uids, which makes the lookup direct; kNone marks values
	// that have no object yet.
	if (value < uids.size () && uids[value] != kNone)
		return uids[value];
	const auto at = static_cast<uint32_t> (payload.size ());
	const uint8_t bytes = bytesFor (value);
	writeBigEndian (payload, value, bytes);
	const size_t index = add ({0x8, at, bytes, 0});
	if (value < (uint64_t (1) << 32))
	{
		// Growing to at least double keeps the cost of rising UIDs low: with 8 slots, UID 8 makes
		// 16. The new slots start as kNone.
		if (value >= uids.size ())
			uids.resize (std::max<size_t> (value + 1, 2 * uids.size ()), kNone);
		uids[value] = static_cast<uint32_t> (index);
	}
	return index;
}

void Writer::expect (size_t objects, size_t references, size_t payloadBytes)
{
	entries.reserve (objects);
	refs.reserve (references);
	payload.reserve (payloadBytes);
	uids.reserve (objects);
}

size_t Writer::reserve ()
{
	// Until it is set, the entry is an empty array, and finish would write it as one. Its index is
	// valid at once, so members can refer back to it.
	return add ({0xA, 0, 0, 0});
}

void Writer::setArray (size_t index, std::span<const uint32_t> items)
{
	// The run starts at the present end of refs, so it must be recorded before the items are
	// appended.
	entries[index] = {0xA, static_cast<uint32_t> (refs.size ()), 0, static_cast<uint32_t> (items.size ())};
	refs.insert (refs.end (), items.begin (), items.end ());
}

void Writer::setDictionary (size_t index, std::span<const uint32_t> keys, std::span<const uint32_t> values)
{
	// Only the number of keys is kept, and finish writes twice as many references; the caller must
	// therefore pass as many values as keys.
	entries[index] = {0xD, static_cast<uint32_t> (refs.size ()), 0, static_cast<uint32_t> (keys.size ())};
	refs.insert (refs.end (), keys.begin (), keys.end ());
	refs.insert (refs.end (), values.begin (), values.end ());
}

size_t Writer::addArray (std::span<const uint32_t> items)
{
	const size_t index = reserve ();
	setArray (index, items);
	return index;
}

size_t Writer::addDictionary (std::span<const uint32_t> keys, std::span<const uint32_t> values)
{
	const size_t index = reserve ();
	setDictionary (index, keys, values);
	return index;
}

namespace {

/** The bytes of a marker with this count: one, or one and an integer after it. */
size_t markerSize (uint64_t count)
{
	// From 15 on, the marker is followed by an integer marker and the count's bytes: a count of
	// 300 takes 2 + 2 = 4 bytes. Must agree with putMarker.
	return count < 15 ? 1 : 2 + bytesFor (count);
}

// Returns the position after the last byte written, so that calls can be chained.
uint8_t* putBigEndian (uint8_t* at, uint64_t value, size_t bytes)
{
	for (size_t i = bytes; i-- > 0;)
		*at++ = static_cast<uint8_t> (value >> (8 * i));
	return at;
}

uint8_t* putMarker (uint8_t* at, uint8_t kind, uint64_t count)
{
	if (count < 15)
	{
		*at++ = static_cast<uint8_t> ((kind << 4) | count);
		return at;
	}
	*at++ = static_cast<uint8_t> ((kind << 4) | 0x0F);
	const uint8_t bytes = bytesFor (count);
	*at++ = static_cast<uint8_t> (0x10 | (bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3));
	return putBigEndian (at, count, bytes);
}

} // namespace

// Must match byte for byte what finish writes for the entry: the buffer is sized from these
// numbers, and the writing does not check its bounds.
size_t Writer::writtenSize (const Entry& entry, uint8_t refSize) const
{
	switch (entry.marker)
	{
		case 0x0: return 1;
		case 0x1:
		case 0x2:
		case 0x8: return 1 + entry.payloadSize;
		case 0xA: return markerSize (entry.count) + size_t (entry.count) * refSize;
		case 0xD: return markerSize (entry.count) + 2 * size_t (entry.count) * refSize;
		default: return markerSize (entry.count) + entry.payloadSize;
	}
}

std::vector<uint8_t> Writer::finish (size_t top) const
{
	// Wide enough for the highest index, not the count: 256 objects still need only 1-byte
	// references, since the last index is 255.
	const uint8_t refSize = bytesFor (entries.empty () ? 0 : entries.size () - 1);
	// The objects' sizes first: the offset table's width depends on where it starts.
	uint64_t tableAt = kHeaderSize;
	for (const Entry& entry : entries)
		tableAt += writtenSize (entry, refSize);
	// The table's start lies beyond every object's offset, so a width that holds it holds them
	// all.
	const uint8_t offsetSize = bytesFor (tableAt);
	// The vector starts zeroed, which leaves the trailer's unused bytes at zero.
	std::vector<uint8_t> out (tableAt + entries.size () * offsetSize + kTrailerSize);

	uint8_t* at = out.data ();
	std::memcpy (at, "bplist00", kHeaderSize);
	at += kHeaderSize;
	uint8_t* offsets = out.data () + tableAt;
	for (const Entry& entry : entries)
	{
		// Two cursors move through the buffer together: the object's offset goes into the table
		// before the object itself is written at `at`.
		offsets = putBigEndian (offsets, static_cast<uint64_t> (at - out.data ()), offsetSize);
		const uint8_t* bytes = nullptr;
		switch (entry.marker)
		{
			// The continue goes on with the next entry, past the payload copy below, as this
			// object is a single byte.
			case 0x0: *at++ = static_cast<uint8_t> (entry.count); continue;
			case 0x1:
			case 0x2:
			{
				const uint8_t log2 = entry.payloadSize == 1 ? 0 : entry.payloadSize == 2 ? 1 : entry.payloadSize == 4 ? 2
				                   : entry.payloadSize == 8 ? 3 : 4;
				*at++ = static_cast<uint8_t> ((entry.marker << 4) | log2);
				bytes = payload.data () + entry.at;
				break;
			}
			case 0x8:
				*at++ = static_cast<uint8_t> (0x80 | (entry.payloadSize - 1));
				bytes = payload.data () + entry.at;
				break;
			case 0xA:
			case 0xD:
			{
				at = putMarker (at, entry.marker, entry.count);
				const size_t references = entry.marker == 0xD ? 2 * size_t (entry.count) : entry.count;
				for (size_t i = 0; i < references; ++i)
					at = putBigEndian (at, refs[entry.at + i], refSize);
				// References have been written in full here, and a container has no payload to
				// copy.
				continue;
			}
			case 0x4:
				at = putMarker (at, entry.marker, entry.count);
				// For data, entry.at is an index into blobs; the caller's bytes are first read
				// here, so they must still be alive.
				bytes = blobs[entry.at];
				break;
			default:
				at = putMarker (at, entry.marker, entry.count);
				bytes = payload.data () + entry.at;
				break;
		}
		// An empty data object may come with a null pointer, which memcpy must not be given even
		// for zero bytes.
		if (entry.payloadSize > 0)
			std::memcpy (at, bytes, entry.payloadSize);
		at += entry.payloadSize;
	}
	// The trailer: six unused bytes, the two widths, the object count, the top object, the table's offset.
	uint8_t* trailer = out.data () + out.size () - kTrailerSize;
	trailer[6] = offsetSize;
	trailer[7] = refSize;
	trailer = putBigEndian (trailer + 8, entries.size (), 8);
	trailer = putBigEndian (trailer, top, 8);
	putBigEndian (trailer, tableAt, 8);
	return out;
}

} // namespace platform::bplist
