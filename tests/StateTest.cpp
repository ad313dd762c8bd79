// Saving and restoring the rack's state through the built module.
#include "support/BridgeFixture.h"
#include "support/StateStreams.h"

#include "parameters/ParameterIds.h"
#include "processor/LogLines.h"

#include "host/ComponentHandler.h"
#include "host/MemoryStream.h"

#include "OstrelPlatform/Foundation/NSArray.h"
#include "OstrelPlatform/Foundation/NSKeyedArchiver.h"
#include "OstrelPlatform/Foundation/NSNumber.h"
#include "OstrelPlatform/Foundation/NSString.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testing_support::BridgeTest;
using testing_support::ScriptedRack;
using testing_support::archiveOf;
using testing_support::restore;
using testing_support::save;
using testing_support::stream;

namespace {

platform::StrongRef<platform::NSDictionary> rackState (double p3, const std::string& preset = "warm pad")
{
	return platform::NSDictionary::dictionaryWithEntries ({
	    {"p3", platform::NSNumber::numberWithDouble (p3)},
	    {"preset", platform::StrongRef<platform::NSObject>::adopt (platform::NSString::stringWithUTF8String (preset))},
	    {"version", platform::NSNumber::numberWithLongLong (1)},
	});
}

} // namespace

TEST_F (BridgeTest, StateRoundTripsByteForByteBeforeAndAfterTheUnit)
{
	const std::vector<uint8_t> saved = stream (rackState (25).get ());
	for (bool unitFirst : {false, true})
	{
		SCOPED_TRACE (unitFirst ? "unit there" : "unit not there yet");
		ScriptedRack::instance ().reset ();
		ScriptedRack::instance ().install (unitFirst ? ScriptedRack::Delivery::immediately : ScriptedRack::Delivery::held);
		host::Plugin& plugin = make ("Ostrel");
		if (unitFirst)
			ASSERT_TRUE (idle ());
		ASSERT_EQ (restore (plugin, saved), kResultOk);
		EXPECT_EQ (save (plugin), saved);
		ScriptedRack::instance ().release ();
		auto unit = this->unit ();
		ASSERT_TRUE (unit);
		EXPECT_EQ (unit->fullStateCalls.load (), 1);
		EXPECT_TRUE (platform::NSDictionary::objectsEqual (unit->fullState ().get (), rackState (25).get ()));
		EXPECT_EQ (save (plugin), saved);
		plugins.clear ();
	}
}

TEST_F (BridgeTest, StateStreamLayout)
{
	// A state whose archive is 300 bytes long or a little more (offsets grow
	// a byte wider past 255): its length in little-endian order comes first.
	platform::StrongRef<platform::NSDictionary> state;
	size_t length = 0;
	for (size_t padding = 0; padding < 300 && !state; ++padding)
	{
		platform::StrongRef<platform::NSDictionary> candidate = rackState (10, std::string (padding, 'x'));
		length = archiveOf (candidate.get ()).size ();
		if (length >= 300)
			state = candidate;
	}
	ASSERT_TRUE (state);
	ASSERT_LT (length, 0x400u);
	host::Plugin& plugin = make ("Ostrel");
	auto unit = this->unit ();
	unit->setFullState (state.get ());
	const auto bytes = save (plugin);
	ASSERT_EQ (bytes.size (), length + 4);
	EXPECT_EQ (std::vector<uint8_t> (bytes.begin (), bytes.begin () + 4),
	           (std::vector<uint8_t> {uint8_t (length & 0xFF), uint8_t (length >> 8), 0x00, 0x00}));
	EXPECT_EQ (0, std::memcmp (bytes.data () + 4, "bplist00", 8));
}

TEST_F (BridgeTest, StateFailures)
{
	host::Plugin& plugin = make ("Ostrel FX");
	auto unit = this->unit ();
	ASSERT_TRUE (unit);
	unit->setFullState (rackState (50).get ());
	const int callsBefore = unit->fullStateCalls.load ();
	const auto archive = archiveOf (rackState (80).get ());
	platform::StrongRef<platform::NSObject> array = platform::NSArray::arrayWithObjects ({platform::NSNumber::numberWithLongLong (1)});
	struct Case
	{
		const char* name;
		std::vector<uint8_t> bytes;
		tresult result;
		std::string message; // the start of what is logged, or empty for nothing
	};
	std::vector<uint8_t> garbage (64, 0x5A);
	const Case cases[] = {
	    {"no length", {0x01, 0x02}, kResultFalse, ""},
	    {"fewer bytes than the length says", stream (std::vector<uint8_t> (archive.begin (), archive.end () - 1), static_cast<uint32_t> (archive.size ())), kResultFalse, ""},
	    {"4 GiB claimed by a 4-byte stream", {0xFF, 0xFF, 0xFF, 0xFF}, kResultFalse, ""},
	    {"2 GiB claimed", {0x00, 0x00, 0x00, 0x80, 1, 2, 3}, kResultFalse, ""},
	    {"1 GiB claimed, read without allocating it", {0x00, 0x00, 0x00, 0x40, 1, 2, 3}, kResultFalse, ""},
	    {"an array, not a dictionary", stream (array.get ()), kResultFalse, std::string (tavok::logline::kUnarchiveFailedPrefix) + "(null)"},
	    {"not an archive", stream (garbage, 64), kResultFalse, std::string (tavok::logline::kUnarchiveFailedPrefix) + "Error Domain=NSCocoaErrorDomain"},
	    {"an empty dictionary", stream (platform::NSDictionary::dictionary ().get ()), kResultOk, ""},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		log.clear ();
		EXPECT_EQ (restore (plugin, c.bytes), c.result);
		const auto lines = log.messages ();
		if (!c.message.empty ())
		{
			ASSERT_EQ (lines.size (), 1u);
			EXPECT_EQ (lines[0].rfind (c.message, 0), 0u) << lines[0];
		}
		else
			EXPECT_TRUE (lines.empty ());
	}
	EXPECT_EQ (plugin.component ()->setState (nullptr), kResultFalse);
	EXPECT_EQ (plugin.component ()->getState (nullptr), kResultFalse);
	EXPECT_EQ (unit->fullStateCalls.load (), callsBefore) << "nothing reached the rack";
	EXPECT_TRUE (platform::NSDictionary::objectsEqual (unit->fullState ().get (), rackState (50).get ()));

	// Bytes after the archive are ignored; a host whose reads past the end fail is fine.
	std::vector<uint8_t> trailing = stream (rackState (80).get ());
	trailing.insert (trailing.end (), {1, 2, 3, 4});
	host::MemoryStream strict (trailing);
	strict.setShortReadFails (true);
	log.clear ();
	EXPECT_EQ (plugin.component ()->setState (&strict), kResultOk);
	EXPECT_TRUE (platform::NSDictionary::objectsEqual (unit->fullState ().get (), rackState (80).get ()));
	EXPECT_EQ (log.count (tavok::logline::kEditsIgnored), 1u) << "fewer bytes than a trailer's header are said too";
	host::MemoryStream ending (stream (rackState (80).get ()));
	ending.setShortReadFails (true);
	log.clear ();
	EXPECT_EQ (plugin.component ()->setState (&ending), kResultOk);
	EXPECT_EQ (log.count (tavok::logline::kEditsIgnored), 0u) << "a state that ends with its archive has nothing to say";

	// What follows the archive and is no edits of this plug-in is ignored, and said so: the state is restored.
	auto withTrailer = [&] (std::vector<uint8_t> after) {
		std::vector<uint8_t> bytes = stream (rackState (70).get ());
		bytes.insert (bytes.end (), after.begin (), after.end ());
		return bytes;
	};
	auto edit = [] (uint32_t id, double value) {
		std::vector<uint8_t> bytes (12);
		std::memcpy (bytes.data (), &id, 4);
		std::memcpy (bytes.data () + 4, &value, 8);
		return bytes;
	};
	auto edits = [&] (uint32_t count, std::vector<std::vector<uint8_t>> records) {
		std::vector<uint8_t> bytes {'O', 'E', 'D', 'T', uint8_t (count), 0, 0, 0};
		for (const auto& record : records)
			bytes.insert (bytes.end (), record.begin (), record.end ());
		return bytes;
	};
	for (const auto& [name, after] : std::vector<std::pair<const char*, std::vector<uint8_t>>> {
	         {"other bytes", std::vector<uint8_t> (16, 0x5A)},
	         {"fewer bytes than a header", std::vector<uint8_t> {'O', 'E', 'D'}},
	         {"a parameter beyond the rack's", edits (1, {edit (33, 0.5)})},
	         {"a value out of range", edits (1, {edit (1, 1.5)})},
	         {"a program that is no preset number", edits (1, {edit (4000, 2.5)})},
	         {"fewer records than counted", edits (2, {edit (1, 0.5)})},
	         {"more records than there are edits", edits (35, {edit (1, 0.5)})}})
	{
		SCOPED_TRACE (name);
		log.clear ();
		EXPECT_EQ (restore (plugin, withTrailer (after)), kResultOk);
		EXPECT_TRUE (platform::NSDictionary::objectsEqual (unit->fullState ().get (), rackState (70).get ()));
		EXPECT_EQ (log.count (tavok::logline::kEditsIgnored), 1u);
	}

	// A save that cannot be written whole fails.
	for (size_t limit : {size_t (0), size_t (2), size_t (10)})
	{
		host::MemoryStream full;
		full.setWriteLimit (limit);
		EXPECT_EQ (plugin.component ()->getState (&full), kResultFalse) << limit;
	}
}

TEST_F (BridgeTest, EditsWhileTheUnitIsAwayFollowTheArchive)
{
	// No unit yet and no restore: the user sets parameter 1 and a block
	// carries parameter 2. The save is the empty state, then the two edits in
	// the order made; a unit takes them, and so does another instance that
	// restores the save.
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
	host::Plugin& plugin = make ("Ostrel");
	ASSERT_EQ (plugin.controller ()->setParamNormalized (1, 0.9), kResultOk);
	setup (plugin, 48000, 64);
	ASSERT_EQ (plugin.component ()->setActive (true), kResultOk);
	host::ProcessBuffers buffers (plugin.component (), 64);
	buffers.inputChanges ().add (2, 10, 0.25);
	plugin.processor ()->process (buffers.data (64));
	const auto saved = save (plugin);
	std::vector<uint8_t> expected = stream (platform::NSDictionary::dictionary ().get ());
	const std::vector<uint8_t> header {'O', 'E', 'D', 'T', 2, 0, 0, 0};
	expected.insert (expected.end (), header.begin (), header.end ());
	for (const auto& [id, value] : {std::pair<uint32_t, double> {1, double (0.9f)}, {2, 0.25}})
	{
		uint8_t record[12];
		std::memcpy (record, &id, 4);
		std::memcpy (record + 4, &value, 8);
		expected.insert (expected.end (), record, record + 12);
	}
	EXPECT_EQ (saved, expected);

	ScriptedRack::instance ().release ();
	auto unit = this->unit ();
	ASSERT_TRUE (unit);
	EXPECT_FLOAT_EQ (unit->parameterTree ()->parameterWithAddress (1)->value (), 90.f);
	EXPECT_FLOAT_EQ (unit->parameterTree ()->parameterWithAddress (2)->value (), 25.f);
	plugin.component ()->setActive (false);

	host::Plugin& reopened = make ("Ostrel");
	auto second = this->unit ();
	ASSERT_EQ (restore (reopened, saved), kResultOk);
	EXPECT_FLOAT_EQ (second->parameterTree ()->parameterWithAddress (1)->value (), 90.f);
	EXPECT_NEAR (reopened.controller ()->getParamNormalized (2), 0.25, 1e-6);
}

TEST_F (BridgeTest, StateBeforeTheUnit)
{
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
	host::Plugin& plugin = make ("Ostrel");
	// Nothing held: the archive of an empty dictionary, which restores to nothing.
	const auto empty = save (plugin);
	EXPECT_EQ (empty, stream (platform::NSDictionary::dictionary ().get ()));
	EXPECT_EQ (restore (plugin, empty), kResultOk);

	// Two early restores: the save in that window keeps the second, and only the second reaches the rack.
	ASSERT_EQ (restore (plugin, stream (rackState (10).get ())), kResultOk);
	ASSERT_EQ (restore (plugin, stream (rackState (90).get ())), kResultOk);
	EXPECT_EQ (save (plugin), stream (rackState (90).get ()));
	auto* handler = new host::ComponentHandler;
	plugin.controller ()->setComponentHandler (handler);
	ScriptedRack::instance ().release ();
	auto unit = this->unit ();
	ASSERT_TRUE (unit);
	EXPECT_EQ (unit->fullStateCalls.load (), 1);
	EXPECT_TRUE (platform::NSDictionary::objectsEqual (unit->fullState ().get (), rackState (90).get ()));

	// The rack parameters read what the rack now plays at once; the host is
	// told at its next call that may call back, on its own thread: no host
	// thread was at hand when the unit came.
	ASSERT_TRUE (idle ());
	EXPECT_NEAR (plugin.controller ()->getParamNormalized (3), 0.9, 1e-6);
	EXPECT_TRUE (handler->edits ().empty ());
	EXPECT_EQ (save (plugin), stream (rackState (90).get ()));
	const auto edits = handler->edits ();
	ASSERT_EQ (edits.size (), 1u);
	EXPECT_EQ (edits[0].kind, host::Edit::restart);
	EXPECT_EQ (static_cast<int32> (edits[0].value), kParamValuesChanged);
	EXPECT_EQ (edits[0].thread, std::this_thread::get_id ());

	// A restore once the unit is there goes straight to it, and the parameters follow.
	// The host is told within setState, on its thread.
	handler->clear ();
	ASSERT_EQ (restore (plugin, stream (rackState (30).get ())), kResultOk);
	ASSERT_EQ (handler->edits ().size (), 1u);
	EXPECT_EQ (handler->edits ()[0].thread, std::this_thread::get_id ());
	EXPECT_NEAR (plugin.controller ()->getParamNormalized (3), 0.3, 1e-6);
	plugin.controller ()->setComponentHandler (nullptr);
	handler->release ();
}

TEST_F (BridgeTest, AProjectSavedBypassedReopensBypassed)
{
	// The state carries the bypass after the edits (the SDK's validator
	// restores a preset and reads the controller); a state saved unbypassed
	// is as it was before, and restores the bypass off.
	host::Plugin& plugin = make ("Ostrel FX");
	auto unit = activate (plugin, 48000, 64);
	ASSERT_TRUE (unit);
	const std::vector<uint8_t> unbypassed = save (plugin);
	ASSERT_EQ (plugin.controller ()->setParamNormalized (tavok::kBypassParameterId, 1.0), kResultOk);
	const std::vector<uint8_t> bypassed = save (plugin);
	const std::vector<uint8_t> header {'O', 'E', 'D', 'T', 1, 0, 0, 0};
	ASSERT_EQ (bypassed.size (), unbypassed.size () + 8 + 12);
	EXPECT_TRUE (std::equal (header.begin (), header.end (), bypassed.begin () + static_cast<long> (unbypassed.size ())));
	ASSERT_EQ (plugin.controller ()->setParamNormalized (tavok::kBypassParameterId, 0.0), kResultOk);
	ASSERT_EQ (restore (plugin, bypassed), kResultOk);
	EXPECT_EQ (plugin.controller ()->getParamNormalized (tavok::kBypassParameterId), 1.0);
	EXPECT_TRUE (log.messages ().empty () || log.count (tavok::logline::kEditsIgnored) == 0) << "the bypass is no stranger's bytes";
	ASSERT_EQ (restore (plugin, unbypassed), kResultOk);
	EXPECT_EQ (plugin.controller ()->getParamNormalized (tavok::kBypassParameterId), 0.0);
	plugin.component ()->setActive (false);
}
