/*
 * Decides whether raw bytes form a binary property list that a recursive parser can take on. The
 * run method reads the 32-byte trailer, parses the objects through the offset table, checks their
 * references once all markers are known, and then hands the top object to walk for cycles, depth
 * and expansion. An empty string means no problem, and the first problem ends the check. Later
 * steps rely on the bounds that earlier ones proved, so their order matters.
 */
#include "BinaryPlistCheck.h"

#include <cstring>
#include <vector>

namespace platform {
namespace {

// Inputs are below 4 GiB (the state stream's length is 32-bit), so 32-bit
// positions and counts suffice and the table stays small per input byte.
struct Object
{
	uint8_t marker = 0;
	uint32_t refsAt = 0;   // where the object's references start
	uint32_t refCount = 0; // references it holds (keys and values for a dictionary)
	uint32_t keyCount = 0; // of those, how many are dictionary keys
};

uint64_t readBigEndian (const uint8_t* p, size_t bytes)
{
	uint64_t value = 0;
	for (size_t i = 0; i < bytes; ++i)
		value = (value << 8) | p[i];
	return value;
}

class Checker
{
public:
	Checker (const uint8_t* data, size_t size) : data (data), size (size) {}

	std::string run (size_t maxDepth)
	{
		// 8 bytes of header and 32 of trailer make 40 the least; without this test the subtraction
		// for the trailer could wrap.
		if (size < 8 + 32 || std::memcmp (data, "bplist00", 8) != 0)
			return "not a binary property list";
		if (size > UINT32_MAX)
			return "property list too large";
		const uint8_t* trailer = data + size - 32;
		offsetSize = trailer[6];
		refSize = trailer[7];
		const uint64_t count = readBigEndian (trailer + 8, 8);
		const uint64_t top = readBigEndian (trailer + 16, 8);
		tableAt = readBigEndian (trailer + 24, 8);
		if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8)
			return "bad integer sizes in the trailer";
		if (count == 0 || count > size || top >= count)
			return "object count or top object out of range";
		// The table starts after at least one object byte and ends before the trailer. Dividing
		// rather than multiplying avoids overflow: with size 100, tableAt 60 and 1-byte offsets,
		// (100 - 32 - 60) / 1 leaves room for 8 objects.
		if (tableAt < 9 || tableAt > size - 32 || count > (size - 32 - tableAt) / offsetSize)
			return "offset table out of range";
		objects.resize (count);
		uint64_t totalRefs = 0;
		for (uint64_t i = 0; i < count; ++i)
		{
			const uint64_t offset = readBigEndian (data + tableAt + i * offsetSize, offsetSize);
			if (offset < 8 || offset >= tableAt)
				return "object offset out of range";
			std::string problem = parseObject (offset, objects[i]);
			if (!problem.empty ())
				return problem;
			totalRefs += objects[i].refCount;
		}
		// A second pass, because an object may refer to one later in the table whose marker the
		// first pass has not reached yet.
		for (uint64_t i = 0; i < count; ++i)
		{
			const Object& object = objects[i];
			for (uint64_t k = 0; k < object.refCount; ++k)
			{
				const uint64_t ref = reference (object, k);
				if (ref >= count)
					return "object reference out of range";
				// Keys come before values in a dictionary's references; 0x5 and 0x6 are the ASCII
				// and UTF-16 string types.
				if (k < object.keyCount && (objects[ref].marker >> 4) != 0x5 && (objects[ref].marker >> 4) != 0x6)
					return "dictionary key is not a string";
			}
		}
		return walk (top, maxDepth, 2 * (totalRefs + count) + 16);
	}

private:
	uint64_t reference (const Object& object, uint64_t k) const
	{
		return readBigEndian (data + object.refsAt + k * refSize, refSize);
	}

	/** Reads a length that may follow the marker as an integer object. */
	bool readLength (uint64_t& at, uint8_t nibble, uint64_t& length) const
	{
		// A nibble below 0xF is the length itself; 0xF means an integer object follows with it.
		// The bytes 0x5F 0x10 0x14 start a string whose length takes 1 << 0 = 1 byte and is 20.
		if (nibble != 0xF)
		{
			length = nibble;
			return true;
		}
		if (at >= tableAt)
			return false;
		const uint8_t marker = data[at++];
		if ((marker >> 4) != 0x1 || (marker & 0xF) > 3)
			return false;
		const size_t bytes = size_t (1) << (marker & 0xF);
		if (bytes > tableAt - at)
			return false;
		length = readBigEndian (data + at, bytes);
		at += bytes;
		return true;
	}

	std::string parseObject (uint64_t at, Object& object) const
	{
		const uint8_t marker = data[at++];
		object.marker = marker;
		const uint8_t type = marker >> 4;
		const uint8_t nibble = marker & 0xF;
		const uint64_t room = tableAt - at;
		uint64_t length = 0;
		switch (type)
		{
			case 0x0:
				if (marker == 0x00 || marker == 0x08 || marker == 0x09)
					return {};
				return "unknown simple object";
			case 0x1:
				if (nibble > 4 || (uint64_t (1) << nibble) > room)
					return "bad integer";
				return {};
			case 0x2:
				if ((nibble != 2 && nibble != 3) || (uint64_t (1) << nibble) > room)
					return "bad real";
				return {};
			case 0x3:
				if (marker != 0x33 || room < 8)
					return "bad date";
				return {};
			case 0x4:
			case 0x5:
			case 0x6:
			{
				if (!readLength (at, nibble, length))
					return "bad length";
				const uint64_t unit = type == 0x6 ? 2 : 1;
				if (length > (tableAt - at) / unit)
					return "data or string longer than the input";
				// The parser's strings end at the first zero: one inside a
				// string would make it disagree with its own length.
				if (type == 0x5 && std::memchr (data + at, 0, length))
					return "string with a zero character";
				if (type == 0x6)
					for (uint64_t i = 0; i < length; ++i)
						if (data[at + 2 * i] == 0 && data[at + 2 * i + 1] == 0)
							return "string with a zero character";
				return {};
			}
			case 0x8:
				// The payload is nibble + 1 bytes, so 0x80 takes one. This is an archive's UID; it
				// is not counted as a reference, so walk does not follow it.
				if (uint64_t (nibble) + 1 > room)
					return "bad reference object";
				return {};
			case 0xA:
			case 0xD:
			{
				if (!readLength (at, nibble, length))
					return "bad length";
				const uint64_t refs = type == 0xD ? 2 * length : length;
				// Tested before refs is used, since 2 * length may have wrapped.
				if (type == 0xD && length > UINT64_MAX / 2)
					return "count larger than the input";
				if (refs > (tableAt - at) / refSize)
					return "count larger than the input";
				object.refsAt = static_cast<uint32_t> (at);
				object.refCount = static_cast<uint32_t> (refs);
				object.keyCount = static_cast<uint32_t> (type == 0xD ? length : 0);
				return {};
			}
			default:
				return "object type not allowed";
		}
	}

	/** Depth-first from the top object without recursion: no cycles, bounded
	    depth, and no more expanded nodes than `expansionLimit`. */
	std::string walk (uint64_t top, size_t maxDepth, uint64_t expansionLimit)
	{
		enum : uint8_t { unseen, open, done };
		std::vector<uint8_t> state (objects.size (), unseen);
		std::vector<uint64_t> height (objects.size (), 0);
		std::vector<uint64_t> expanded (objects.size (), 0);
		struct Frame
		{
			uint64_t object;
			uint64_t next;
		};
		std::vector<Frame> stack {{top, 0}};
		state[top] = open;
		while (!stack.empty ())
		{
			Frame& frame = stack.back ();
			const Object& object = objects[frame.object];
			if (frame.next < object.refCount)
			{
				const uint64_t child = reference (object, frame.next++);
				if (state[child] == open)
					return "reference cycle";
				if (state[child] == unseen)
				{
					if (stack.size () >= maxDepth)
						return "nesting too deep";
					state[child] = open;
					stack.push_back ({child, 0});
				}
				continue;
			}
			// Reached when the children are done, so their heights and node counts are final.
			uint64_t h = 0;
			uint64_t n = 1;
			for (uint64_t k = 0; k < object.refCount; ++k)
			{
				const uint64_t child = reference (object, k);
				h = std::max (h, height[child]);
				n += expanded[child];
				// A shared child counts once for each reference to it. Twenty arrays that each
				// list the next twice, down to one leaf, have 21 objects and 40 references, so the
				// limit is 2 * (40 + 21) + 16 = 138; the counts go 1, 3, 7 and so on to 127, and
				// the next would be 255.
				if (n > expansionLimit)
					return "shared references expand beyond the input";
			}
			height[frame.object] = h + 1;
			expanded[frame.object] = n;
			// Catches what the stack test misses when a finished child is reached again deeper
			// down: a child of height 20 under the 15th frame makes the top 15 + 20 = 35 high.
			if (h + 1 > maxDepth)
				return "nesting too deep";
			state[frame.object] = done;
			stack.pop_back ();
		}
		return {};
	}

	const uint8_t* data;
	size_t size;
	uint8_t offsetSize = 0;
	uint8_t refSize = 0;
	uint64_t tableAt = 0;
	std::vector<Object> objects;
};

} // namespace

std::string checkBinaryPlist (const uint8_t* data, size_t size, size_t maxDepth)
{
	if (!data)
		return "no data";
	return Checker (data, size).run (maxDepth);
}

} // namespace platform
