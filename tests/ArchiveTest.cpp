// Keyed archives: the real binary format, cross-checked with Python's
// plistlib, and refusal of everything a hostile or broken state can hold.
#include "support/Files.h"

#include "OstrelPlatform/Foundation/NSArray.h"
#include "OstrelPlatform/Foundation/NSDictionary.h"
#include "OstrelPlatform/Foundation/NSKeyedArchiver.h"
#include "OstrelPlatform/Foundation/NSNumber.h"
#include "OstrelPlatform/Foundation/NSString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

using testing_support::archiveTool;
using testing_support::run;

namespace {

// Checks the archiver and unarchiver in three ways: values go out and come back through the
// project's own code, an external archive tool reads what it wrote and writes what it reads, and
// hand-made or damaged bytes must be refused with an error. The tests share a few helpers:
// sampleState and fidelityState build the input, archiveBytes turns an object into bytes, and
// unarchive turns bytes into an object or an error text. BinaryPlist assembles raw property lists
// for the malformed cases. Tests that use the tool exchange files through a scratch folder, which
// they remove as their last step, so a failed ASSERT leaves it in place.
platform::StrongRef<platform::NSObject> string (const char* text)
{
	return platform::StrongRef<platform::NSObject>::adopt (platform::NSString::stringWithUTF8String (text));
}

// The values here are spelled out again as JSON in PythonReadsOurArchives, so a change to one
// needs the same change there. The set covers non-ASCII text, a negative number, an integer beyond
// 32 bits, bytes that are not valid text, an empty array, and equal text at two places.
platform::StrongRef<platform::NSDictionary> sampleState ()
{
	const uint8_t blob[] = {0x00, 0x01, 0xFE};
	return platform::NSDictionary::dictionaryWithEntries ({
	    {"name", string ("rack \xC3\xA9t\xC3\xA9")},
	    {"volume", platform::NSNumber::numberWithLongLong (42)},
	    {"negative", platform::NSNumber::numberWithLongLong (-7)},
	    {"big", platform::NSNumber::numberWithLongLong (int64_t (1) << 40)},
	    {"gain", platform::NSNumber::numberWithDouble (0.5)},
	    {"on", platform::NSNumber::numberWithBool (true)},
	    {"blob", platform::NSData::dataWithBytes (blob, sizeof blob)},
	    {"list", platform::NSArray::arrayWithObjects ({platform::NSNumber::numberWithLongLong (1), string ("two"), string ("rack \xC3\xA9t\xC3\xA9")})},
	    {"nested", platform::NSDictionary::dictionaryWithEntries ({{"a", platform::NSNumber::numberWithLongLong (1)}, {"empty", platform::NSArray::arrayWithObjects ({})}})},
	});
}

// Returns the decoded object, or null with the error's text in `error`, which is overwritten on
// every call and is empty after a success. Each call also checks that object and error exclude
// each other, so tests of refusal get that check for free.
platform::StrongRef<platform::NSObject> unarchive (const std::vector<uint8_t>& bytes, std::string& error)
{
	platform::NSError* raw = nullptr;
	platform::StrongRef<platform::NSData> data = platform::NSData::dataWithVector (bytes);
	platform::StrongRef<platform::NSObject> object = platform::NSKeyedUnarchiver::unarchiveTopLevelObjectWithData (data.get (), &raw);
	// Adopting the raw pointer hands its release to `owned`; on success it stays null and the text
	// becomes empty.
	platform::StrongRef<platform::NSError> owned = platform::StrongRef<platform::NSError>::adopt (raw);
	error = owned ? owned->localizedDescription () : "";
	EXPECT_EQ (object == nullptr, owned != nullptr) << "an error comes exactly with a failure";
	return object;
}

/** A binary property list assembled object by object, for shapes no writer makes. */
struct BinaryPlist
{
	// An object's position here is the index by which references name it, so objects must be added
	// in the order the references assume.
	std::vector<std::vector<uint8_t>> objects;
	// Bytes per reference. array() bakes the width into its bytes and build() writes it to the
	// trailer, so it must be set before the first array is made and not changed afterwards. One
	// byte reaches indexes up to 255.
	int refSize = 1;

	size_t add (std::vector<uint8_t> bytes)
	{
		objects.push_back (std::move (bytes));
		return objects.size () - 1;
	}
	// Big-endian, highest byte first: with refSize 2, index 300 (0x012C) gives 01 2C. Higher bits
	// that do not fit are dropped, and nothing checks that the object exists, which lets tests
	// write dangling references.
	std::vector<uint8_t> ref (uint64_t index) const
	{
		std::vector<uint8_t> bytes;
		for (int i = refSize - 1; i >= 0; --i)
			bytes.push_back (static_cast<uint8_t> (index >> (8 * i)));
		return bytes;
	}
	// Encodes an array object: a marker with the count, then the references. Two references to
	// object 1 give A2 01 01. The low four bits of the marker hold counts up to 14; 0xF there
	// means that the count follows as an integer object, here 0x11 with two bytes, enough for
	// 65535.
	std::vector<uint8_t> array (const std::vector<uint64_t>& refs) const
	{
		std::vector<uint8_t> bytes;
		if (refs.size () < 15)
			bytes.push_back (static_cast<uint8_t> (0xA0 | refs.size ()));
		else
			bytes = {0xAF, 0x11, static_cast<uint8_t> (refs.size () >> 8), static_cast<uint8_t> (refs.size ())};
		for (uint64_t r : refs)
			for (uint8_t b : ref (r))
				bytes.push_back (b);
		return bytes;
	}
	// Lays out the file: the 8-byte header, the objects, the table of their offsets, and a 32-byte
	// trailer that says how to read the rest. A single object of two bytes sits at offset 8, its
	// table at 10, and the whole is 8 + 2 + 4 + 32 = 46 bytes.
	std::vector<uint8_t> build (uint64_t top = 0) const
	{
		std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
		std::vector<uint64_t> offsets;
		for (const auto& object : objects)
		{
			// Taken before the object's bytes are appended, so it is the object's start, counted
			// from the beginning of the file.
			offsets.push_back (out.size ());
			out.insert (out.end (), object.begin (), object.end ());
		}
		const uint64_t table = out.size ();
		for (uint64_t offset : offsets)
			for (int i = 3; i >= 0; --i)
				out.push_back (static_cast<uint8_t> (offset >> (8 * i)));
		std::vector<uint8_t> trailer (32, 0);
		// The width of a table entry, which must match the four bytes written per offset above.
		trailer[6] = 4;
		trailer[7] = static_cast<uint8_t> (refSize);
		// Three big-endian 64-bit fields fill the trailer's last 24 bytes: the object count, the
		// index of the top object and the offset of the table.
		for (int i = 0; i < 8; ++i)
		{
			trailer[8 + i] = static_cast<uint8_t> (objects.size () >> (8 * (7 - i)));
			trailer[16 + i] = static_cast<uint8_t> (top >> (8 * (7 - i)));
			trailer[24 + i] = static_cast<uint8_t> (table >> (8 * (7 - i)));
		}
		out.insert (out.end (), trailer.begin (), trailer.end ());
		return out;
	}
};

// Archives `root` and copies the bytes out, so the result outlives the data object. A failure is
// recorded and gives an empty vector, which lets the calling test run on to its own checks.
std::vector<uint8_t> archiveBytes (platform::NSObject* root)
{
	platform::NSError* error = nullptr;
	platform::StrongRef<platform::NSData> data = platform::NSKeyedArchiver::archivedDataWithRootObject (root, false, &error);
	EXPECT_TRUE (data);
	return data ? std::vector<uint8_t> (data->bytes (), data->bytes () + data->length ()) : std::vector<uint8_t> {};
}

} // namespace

TEST (KeyedArchive, RoundTripsEveryValueKind)
{
	platform::StrongRef<platform::NSDictionary> state = sampleState ();
	const std::vector<uint8_t> bytes = archiveBytes (state.get ());
	// Stops the test here when archiving failed, as the comparison below reads eight bytes.
	ASSERT_GT (bytes.size (), 8u);
	EXPECT_EQ (0, std::memcmp (bytes.data (), "bplist00", 8));
	std::string error;
	platform::StrongRef<platform::NSObject> back = unarchive (bytes, error);
	ASSERT_TRUE (back) << error;
	EXPECT_TRUE (platform::NSDictionary::objectsEqual (back.get (), state.get ()));
	// Archiving the decoded copy must give the same bytes, so neither the order of entries nor the
	// numbering of objects may depend on where objects lie in memory.
	EXPECT_EQ (archiveBytes (back.get ()), bytes) << "archiving is deterministic";
}

TEST (KeyedArchive, PythonReadsOurArchives)
{
	const auto folder = testing_support::scratchFolder ("archive");
	const std::vector<uint8_t> bytes = archiveBytes (sampleState ().get ());
	testing_support::writeFile (folder / "ours.bplist", bytes.data (), bytes.size ());
	int status = 0;
	const std::string json = run (archiveTool () + " decode " + (folder / "ours.bplist").string (), status);
	ASSERT_EQ (status, 0) << json;
	// The tool prints keys in sorted order, data as hexadecimal under "$data", and non-ASCII
	// characters as escapes; 1 << 40 appears as 1099511627776.
	EXPECT_EQ (json,
	           "{\"big\":1099511627776,\"blob\":{\"$data\":\"0001fe\"},\"gain\":0.5,\"list\":[1,\"two\",\"rack \\u00e9t\\u00e9\"],"
	           "\"name\":\"rack \\u00e9t\\u00e9\",\"negative\":-7,\"nested\":{\"a\":1,\"empty\":[]},\"on\":true,\"volume\":42}\n");
	std::filesystem::remove_all (folder);
}

TEST (KeyedArchive, WeReadPythonsArchives)
{
	const auto folder = testing_support::scratchFolder ("archive");
	int status = 0;
	run (archiveTool () + " write " + (folder / "theirs.bplist").string (), status);
	ASSERT_EQ (status, 0);
	std::string error;
	platform::StrongRef<platform::NSObject> root = unarchive (testing_support::readFile (folder / "theirs.bplist"), error);
	ASSERT_TRUE (root) << error;
	platform::StrongRef<platform::NSDictionary> expected = platform::NSDictionary::dictionaryWithEntries ({
	    {"name", string ("rack")},
	    {"level", platform::NSNumber::numberWithLongLong (73)},
	    {"tags", platform::NSArray::arrayWithObjects ({string ("rack"), string ("pad")})},
	    {"inner", platform::NSDictionary::dictionaryWithEntries ({{"name", string ("mutable text")}})},
	});
	EXPECT_TRUE (platform::NSDictionary::objectsEqual (root.get (), expected.get ())) << root->description ();
	std::filesystem::remove_all (folder);
}

namespace {

/** Integers past 2^63, -0.0, mutable containers and a shared one. */
platform::StrongRef<platform::NSDictionary> fidelityState ()
{
	// One array object stored under two keys below, so that decoding can be checked for identity
	// and not just for equal contents.
	platform::StrongRef<platform::NSMutableArray> shared = platform::NSMutableArray::arrayWithObjects ({platform::NSNumber::numberWithLongLong (INT64_MIN)});
	return platform::NSMutableDictionary::dictionaryWithEntries ({
	    {"huge", platform::NSNumber::numberWithUnsignedLongLong (UINT64_MAX)},
	    {"top", platform::NSNumber::numberWithUnsignedLongLong (uint64_t (1) << 63)},
	    {"zero", platform::NSNumber::numberWithDouble (-0.0)},
	    {"first", shared},
	    {"again", shared},
	});
}

// Checks what plain equality could miss: mutability, signedness, the sign of zero and sharing. It
// is used for archives from both writers. An ASSERT in here leaves only this function, and the
// calling test continues.
void expectFaithful (platform::NSObject* decoded)
{
	auto* root = dynamic_cast<platform::NSDictionary*> (decoded);
	ASSERT_TRUE (root);
	// The cast above accepts a mutable dictionary as well as a plain one, so the class name is
	// what tells them apart.
	EXPECT_STREQ (root->className (), "NSMutableDictionary");
	auto* huge = dynamic_cast<platform::NSNumber*> (root->objectForKey ("huge"));
	auto* top = dynamic_cast<platform::NSNumber*> (root->objectForKey ("top"));
	auto* zero = dynamic_cast<platform::NSNumber*> (root->objectForKey ("zero"));
	ASSERT_TRUE (huge && top && zero);
	// Read as a signed number, the same 64 bits would be -1.
	EXPECT_TRUE (huge->isUnsigned ());
	EXPECT_EQ (huge->unsignedLongLongValue (), UINT64_MAX);
	EXPECT_EQ (top->unsignedLongLongValue (), uint64_t (1) << 63);
	EXPECT_EQ (zero->kind (), platform::NSNumber::Kind::real);
	// -0.0 compares equal to 0.0, so only the sign bit shows that it survived.
	EXPECT_TRUE (std::signbit (zero->doubleValue ()));
	auto* first = dynamic_cast<platform::NSArray*> (root->objectForKey ("first"));
	ASSERT_TRUE (first);
	EXPECT_STREQ (first->className (), "NSMutableArray");
	EXPECT_EQ (first, root->objectForKey ("again")) << "a shared object stays shared";
	auto* least = dynamic_cast<platform::NSNumber*> (first->objectAtIndex (0));
	ASSERT_TRUE (least);
	EXPECT_EQ (least->longLongValue (), INT64_MIN);
}

} // namespace

TEST (KeyedArchive, KeepsWhatTheRealArchiverKeeps)
{
	std::string error;
	const std::vector<uint8_t> bytes = archiveBytes (fidelityState ().get ());
	platform::StrongRef<platform::NSObject> back = unarchive (bytes, error);
	ASSERT_TRUE (back) << error;
	expectFaithful (back.get ());

	// Python reads the same values, classes and sharing from our archive ...
	const auto folder = testing_support::scratchFolder ("fidelity");
	testing_support::writeFile (folder / "ours.bplist", bytes.data (), bytes.size ());
	int status = 0;
	const std::string json = run (archiveTool () + " describe " + (folder / "ours.bplist").string (), status);
	ASSERT_EQ (status, 0) << json;
	// The shared array's number is read from the output and not assumed. Using that one number for
	// both "again" and "first" in the expected text makes the comparison fail if the array was
	// written twice.
	const std::string key = "\"first\":{\"$class\":\"NSMutableArray\",\"$uid\":";
	const size_t at = json.find (key);
	ASSERT_NE (at, std::string::npos) << json;
	const size_t from = at + key.size ();
	const std::string sharedUID = json.substr (from, json.find (',', from) - from);
	std::string expected = "{\"$class\":\"NSMutableDictionary\",\"$uid\":1,\"entries\":{"
	                       "\"again\":{\"$class\":\"NSMutableArray\",\"$uid\":" + sharedUID + ",\"items\":[-9223372036854775808]},"
	                       "\"first\":{\"$class\":\"NSMutableArray\",\"$uid\":" + sharedUID + ",\"items\":[-9223372036854775808]},"
	                       "\"huge\":18446744073709551615,\"top\":9223372036854775808,\"zero\":-0.0}}\n";
	EXPECT_EQ (json, expected);

	// ... and we read them from Python's.
	run (archiveTool () + " write-fidelity " + (folder / "theirs.bplist").string (), status);
	ASSERT_EQ (status, 0);
	platform::StrongRef<platform::NSObject> theirs = unarchive (testing_support::readFile (folder / "theirs.bplist"), error);
	ASSERT_TRUE (theirs) << error;
	expectFaithful (theirs.get ());
	std::filesystem::remove_all (folder);
}

TEST (KeyedArchive, SharedObjectsAreWrittenOnce)
{
	// Sixteen levels, each holding the level below twice: 65536 paths to the
	// leaf, one object per level.
	platform::StrongRef<platform::NSObject> level = string ("leaf");
	for (int i = 0; i < 16; ++i)
		level = platform::NSDictionary::dictionaryWithEntries ({{"left", level}, {"right", level}});
	const std::vector<uint8_t> bytes = archiveBytes (level.get ());
	// Writing each of the 65536 paths separately could not fit in this size; sixteen small
	// dictionaries, two keys and a leaf can.
	EXPECT_LT (bytes.size (), 1024u);
	std::string error;
	platform::StrongRef<platform::NSObject> back = unarchive (bytes, error);
	ASSERT_TRUE (back) << error;
	EXPECT_TRUE (platform::NSDictionary::objectsEqual (back.get (), level.get ()));
	auto* top = dynamic_cast<platform::NSDictionary*> (back.get ());
	ASSERT_TRUE (top);
	EXPECT_EQ (top->objectForKey ("left"), top->objectForKey ("right"));
}

TEST (KeyedArchive, ASharedGraphIsWrittenInTimeLinearInItsObjects)
{
	// Sixty levels, each holding the level below twice: 2^60 paths, which a
	// writer that walked every path (to count or to write) would never finish.
	platform::StrongRef<platform::NSObject> level = string ("leaf");
	for (int i = 0; i < 60; ++i)
		level = platform::NSArray::arrayWithObjects ({level, level});
	const std::vector<uint8_t> bytes = archiveBytes (level.get ());
	std::string error;
	platform::StrongRef<platform::NSObject> back = unarchive (bytes, error);
	ASSERT_TRUE (back) << error;
	// Read back as written: each level one array holding the level below twice, down to the leaf.
	const platform::NSObject* at = back.get ();
	// Walks down one side only, in 60 steps. The identity check at each level makes the other side
	// the same object, so nothing is left unseen, whereas a comparison that followed every path
	// would take 2^60 steps.
	for (int i = 0; i < 60; ++i)
	{
		auto* array = dynamic_cast<const platform::NSArray*> (at);
		ASSERT_TRUE (array && array->count () == 2) << "level " << i;
		ASSERT_EQ (array->allObjects ()[0].get (), array->allObjects ()[1].get ()) << "level " << i;
		at = array->allObjects ()[0].get ();
	}
	EXPECT_TRUE (platform::NSDictionary::objectsEqual (at, string ("leaf").get ()));
}

TEST (KeyedArchive, RefusesWhatAStateMayNotHold)
{
	const auto folder = testing_support::scratchFolder ("bad");
	int status = 0;
	run (archiveTool () + " write-bad " + folder.string (), status);
	ASSERT_EQ (status, 0);
	struct Case { const char* file; const char* reason; };
	// Each file is paired with a fragment its error must contain, which shows that it was refused
	// for the intended cause and not for some other defect.
	for (const Case& c : {Case {"expansion", "expand"}, Case {"cycle", "cycle"}, Case {"class", "NSURL"}, Case {"range", "out of range"},
	                      Case {"root-range", "out of range"}, Case {"deep", "nesting"}, Case {"not-keyed", "keyed"},
	                      Case {"key-kind", "key"}, Case {"counts", "number"}, Case {"date", "kind"}})
	{
		std::string error;
		EXPECT_FALSE (unarchive (testing_support::readFile (folder / (std::string (c.file) + ".bplist")), error)) << c.file;
		EXPECT_NE (error.find (c.reason), std::string::npos) << c.file << ": " << error;
	}
	std::filesystem::remove_all (folder);
}

TEST (KeyedArchive, RefusesMalformedPropertyLists)
{
	std::vector<uint8_t> valid = archiveBytes (sampleState ().get ());
	struct Case { std::string name; std::vector<uint8_t> bytes; };
	std::vector<Case> cases;
	cases.push_back ({"empty", {}});
	cases.push_back ({"magic", std::vector<uint8_t> (valid.begin (), valid.end ())});
	// Changes the header's last character, turning "bplist00" into "bplist01"; all else stays
	// valid.
	cases.back ().bytes[7] = '1';
	// The cuts leave the header and one byte, half the file, and all but the last byte. The
	// trailer is found from the end, so even the last cut shifts every field in it.
	for (size_t cut : {size_t (9), valid.size () / 2, valid.size () - 1})
		cases.push_back ({"truncated at " + std::to_string (cut), std::vector<uint8_t> (valid.begin (), valid.begin () + static_cast<long> (cut))});

	BinaryPlist outOfRange;
	// The list has one object, index 0, and its array refers to index 5.
	outOfRange.add (outOfRange.array ({5}));
	cases.push_back ({"reference out of range", outOfRange.build ()});

	BinaryPlist cycle;
	cycle.add (cycle.array ({1}));
	cycle.add (cycle.array ({0}));
	cases.push_back ({"cycle", cycle.build ()});

	// Tens of thousands of nested arrays: a recursive parser would run out of stack.
	BinaryPlist deep;
	// 30000 objects need two-byte references, and the width must be set before the loop encodes
	// any.
	deep.refSize = 2;
	const uint64_t depth = 30000;
	for (uint64_t i = 0; i < depth; ++i)
		deep.add (i + 1 < depth ? deep.array ({i + 1}) : deep.array ({}));
	cases.push_back ({"deep nesting", deep.build ()});

	BinaryPlist counts;
	// Announces 65535 references, but a single byte of them follows.
	counts.add ({0xAF, 0x11, 0xFF, 0xFF, 0x00});
	cases.push_back ({"count larger than the input", counts.build ()});

	BinaryPlist longString;
	// An ASCII string whose length is an eight-byte integer, 2^63 - 1, followed by one character.
	// Adding such a length to a signed 64-bit offset would overflow, so a bounds check has to
	// compare it with the bytes that remain.
	longString.add ({0x5F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'x'});
	cases.push_back ({"string longer than the input", longString.build ()});

	// Each array refers twice to the next: 2^40 nodes once expanded.
	BinaryPlist bomb;
	for (uint64_t i = 0; i < 40; ++i)
		bomb.add (bomb.array ({i + 1, i + 1}));
	// Object 40, the empty array that the last pair of references needs. The list is thus well
	// formed and free of cycles, with just 41 objects.
	bomb.add (bomb.array ({}));
	cases.push_back ({"shared references", bomb.build ()});

	// libplist's string getter asserts that a string has no zero inside.
	BinaryPlist zero;
	zero.add (zero.array ({1}));
	// 0x53 marks an ASCII string of three characters, the middle one being zero.
	zero.add ({0x53, 'a', 0, 'b'});
	cases.push_back ({"string with a zero character", zero.build ()});

	BinaryPlist keys;
	// A dictionary with one pair whose key and value both refer to object 1, the integer 5.
	keys.add ({0xD1, 0x01, 0x01});
	keys.add ({0x10, 0x05});
	cases.push_back ({"dictionary key not a string", keys.build ()});

	for (const Case& c : cases)
	{
		std::string error;
		EXPECT_FALSE (unarchive (c.bytes, error)) << c.name;
		EXPECT_FALSE (error.empty ()) << c.name;
	}
}

// The writing side refuses as well: an object of a foreign class, here nested inside a dictionary,
// fails the whole archive, and the error names the class.
TEST (KeyedArchive, ArchivesOnlyPropertyListObjects)
{
	struct Other : platform::NSObject
	{
		const char* className () const override { return "NSURL"; }
	};
	platform::StrongRef<platform::NSObject> other = platform::StrongRef<platform::NSObject>::adopt (new Other);
	platform::StrongRef<platform::NSDictionary> state = platform::NSDictionary::dictionaryWithEntries ({{"url", other}});
	platform::NSError* raw = nullptr;
	EXPECT_FALSE (platform::NSKeyedArchiver::archivedDataWithRootObject (state.get (), false, &raw));
	// Adopted before the ASSERT, so the error has an owner even when the test returns early.
	platform::StrongRef<platform::NSError> error = platform::StrongRef<platform::NSError>::adopt (raw);
	ASSERT_TRUE (error);
	EXPECT_NE (error->localizedDescription ().find ("NSURL"), std::string::npos);
}
