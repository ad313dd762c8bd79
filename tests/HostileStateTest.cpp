// States whose parts overlap or repeat, as a damaged or hostile project file
// may hold them: each is refused or read within memory and time proportional
// to its size, measured in this process around the host's setState.
#include "support/AllocationCounter.h"
#include "support/BridgeFixture.h"
#include "support/Files.h"
#include "support/StateStreams.h"

#include "processor/LogLines.h"

#include <cstdio>
#include <ctime>

using namespace Steinberg;
using testing_support::BridgeTest;

namespace {

double threadSeconds ()
{
	timespec now {};
	clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
	return double (now.tv_sec) + double (now.tv_nsec) * 1e-9;
}

} // namespace

TEST_F (BridgeTest, HostileStatesStayWithinTheirSize)
{
	struct Case
	{
		const char* name;
		tresult result;
		std::string logged; // the reason, where it is refused
	};
	// Made by the fuzzer's seed script: each is also where the state fuzzer starts.
	const Case cases[] = {
	    // 32 768 offset-table entries naming one array of 32 768 references.
	    {"overlapping-offsets", kResultFalse,
	     std::string (tavok::logline::kUnarchiveFailedPrefix) +
	         "Error Domain=NSCocoaErrorDomain Code=4864 \"the archive would expand past what its size allows\""},
	    // 40 000 UIDs naming one dictionary record of 20 000 keys: valid, read once.
	    {"one-record-many-uids", kResultOk, ""},
	    // 20 000 dictionaries naming one class record of 20 000 keys: valid.
	    {"many-objects-one-class", kResultOk, ""},
	};
	const auto folder = testing_support::scratchFolder ("hostile-states");
	int status = 0;
	testing_support::run ("python3 " OSTREL_TEST_SOURCE_DIR "/fuzz/make_corpus.py --hostile " + folder.string (), status);
	ASSERT_EQ (status, 0);

	host::Plugin& plugin = make ("Ostrel");
	ASSERT_TRUE (unit ());
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		const std::vector<uint8_t> bytes = testing_support::readFile (folder / c.name);
		ASSERT_GT (bytes.size (), 4u);
		log.clear ();
		testing_support::AllocationCounter counter;
		const double start = threadSeconds ();
		EXPECT_EQ (testing_support::restore (plugin, bytes), c.result);
		const double seconds = threadSeconds () - start;
		std::printf ("%s: %zu bytes, peak %zu bytes held, %.1f ms\n", c.name, bytes.size (), counter.peakBytes (), seconds * 1e3);
		if (!c.logged.empty ())
			EXPECT_EQ (log.count (c.logged), 1u);
		// ThreadSanitizer owns operator new and slows every access tenfold and
		// more: memory and time are measured in the other builds.
		if (!testing_support::AllocationCounter::available ())
			continue;
		// What reading may build (16 times the size, and 64 KiB), the stream's
		// copy of the bytes, and room for what the test's own host holds.
		EXPECT_LE (counter.peakBytes (), 18 * bytes.size () + 1024 * 1024) << bytes.size () << " bytes";
		// Linear work on a megabyte or two takes tens of milliseconds (about a
		// hundred under AddressSanitizer); repeated or quadratic work took seconds.
		EXPECT_LT (seconds, 0.25) << bytes.size () << " bytes";
	}
	std::filesystem::remove_all (folder);
}
