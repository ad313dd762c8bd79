// The platform log: printf conversions plus %@, and capture for tests.
#include "OstrelPlatform/Foundation/NSLog.h"
#include "OstrelPlatform/Foundation/NSString.h"
#include "OstrelPlatform/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Sends messages through the platform's log and reads them back from a LogCapture that is declared
// at the start of the test. The formatting checks look at the newest message alone, so a check has
// to follow its NSLog call directly; a capture with no messages reads as an empty string. The
// other tests cover an object's reference count and messages logged from several threads at once.
std::string lastMessage (const platform::LogCapture& log)
{
	auto messages = log.messages ();
	return messages.empty () ? std::string () : messages.back ();
}

} // namespace

TEST (Log, FormatsLikePrintfWithObjects)
{
	platform::LogCapture log;
	platform::NSString* name = platform::NSString::stringWithUTF8String ("rack");

	platform::NSLog ("SET ACTIVE %d %f %d", 1, 44100.0, 0);
	EXPECT_EQ (lastMessage (log), "SET ACTIVE 1 44100.000000 0");
	platform::NSLog ("failed to archive auv3 state: %@", static_cast<const platform::NSObject*> (nullptr));
	EXPECT_EQ (lastMessage (log), "failed to archive auv3 state: (null)");
	platform::NSLog ("%@ and %@", static_cast<const platform::NSObject*> (name), static_cast<const platform::NSObject*> (name));
	EXPECT_EQ (lastMessage (log), "rack and rack");
	platform::NSLog ("%5s|%-4d|%.2f|%%|%x|%lld|%zu|%c", "ab", 7, 3.14159, 255, 1LL << 40, size_t (9), 'z');
	EXPECT_EQ (lastMessage (log), "   ab|7   |3.14|%|ff|1099511627776|9|z");
	// Both stars take their numbers from the arguments: 4 pads 12 to a width of four, and 1 keeps
	// one decimal of 2.25. That value is exact in binary, so it is a true tie and rounds to the
	// even digit, 2.2.
	platform::NSLog ("%*d|%.*f", 4, 12, 1, 2.25);
	EXPECT_EQ (lastMessage (log), "  12|2.2");
	platform::NSLog ("%s", static_cast<const char*> (nullptr));
	EXPECT_EQ (lastMessage (log), "(null)");
	int written = 0;
	// printf would store 1 here, the characters put out so far, so the zero in written shows a
	// store.
	platform::NSLog ("n%n done", &written);
	EXPECT_EQ (lastMessage (log), "n done");
	EXPECT_EQ (written, 0) << "%n never writes";
	platform::NSLog ("trailing %");
	EXPECT_EQ (lastMessage (log), "trailing %");

	platform::NSObject* object = name;
	platform::NSLog ("%p", static_cast<void*> (object));
	EXPECT_FALSE (lastMessage (log).empty ());
	name->release ();
}

TEST (Log, RetainCountsAreObservable)
{
	platform::LogCapture log;
	platform::NSString* text = platform::NSString::stringWithUTF8String ("x");
	EXPECT_EQ (text->retainCount (), 1u);
	text->retain ();
	EXPECT_EQ (text->retainCount (), 2u);
	text->release ();
	EXPECT_EQ (std::string (text->className ()), "NSString");
	text->release ();
}

TEST (Log, CapturesFromEveryThread)
{
	platform::LogCapture log;
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back ([] {
			for (int i = 0; i < 50; ++i)
				platform::NSLog ("DESTROY");
		});
	// Joined before counting, so 4 threads of 50 messages must give exactly 200.
	for (auto& thread : threads)
		thread.join ();
	EXPECT_EQ (log.count ("DESTROY"), 200u);
}
