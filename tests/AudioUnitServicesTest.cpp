// The platform's audio-unit services, main queue and counted objects.
#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"
#include "OstrelPlatform/Foundation/NSNotificationCenter.h"
#include "OstrelPlatform/Foundation/NSString.h"
#include "OstrelPlatform/dispatch/dispatch.h"
#include "OstrelPlatform/Runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Exercises the platform's asynchronous services through what a caller can observe: the thread a
// callback lands on, the references left behind, the order tasks run in and the threads that
// survive a stop. Most lookups go through instantiate, which turns the callback into a return
// value by way of a shared Delivery and drains the queues before it checks the call count.
// Registrations are not undone, so tests register under distinct subtypes to stay independent. A
// stop leaves the queues able to start again, and the stop tests rely on this to check that later
// work still runs.
struct Delivery
{
	// Atomic because the handler increments it on a thread of the platform while the test thread
	// reads it.
	std::atomic<int> calls {0};
	std::promise<std::pair<platform::AUAudioUnit*, std::thread::id>> result;
};

std::pair<platform::AUAudioUnit*, std::thread::id> instantiate (platform::AudioComponentDescription description, platform::StrongRef<platform::AUAudioUnit>& keep)
{
	// The handler holds its own share of the Delivery, so a late or repeated call still finds a
	// live counter after this function has returned.
	auto delivery = std::make_shared<Delivery> ();
	auto future = delivery->result.get_future ();
	platform::AUAudioUnit::instantiateWithComponentDescription (description, 0, [delivery, &keep] (platform::AUAudioUnit* unit, platform::NSError* error) {
		// A second set_value would throw inside the platform's thread. Counting first lets a
		// repeated call pass quietly here and show up as a failed count below.
		if (++delivery->calls == 1)
		{
			// Stored before the promise is fulfilled, so a caller woken by the future already sees
			// the reference in keep.
			keep = platform::StrongRef<platform::AUAudioUnit>::retain (unit);
			// Exactly one of the two pointers may be null: a unit without an error, or an error
			// without a unit.
			EXPECT_EQ (unit == nullptr, error != nullptr);
			delivery->result.set_value ({unit, std::this_thread::get_id ()});
		}
	});
	EXPECT_EQ (future.wait_for (10s), std::future_status::ready);
	// The future is ready after the first call. Draining the queues as well gives a repeated call
	// time to happen before the count is read, and lets the platform drop its own references to
	// the unit.
	EXPECT_TRUE (platform::waitUntilIdle (10s));
	EXPECT_EQ (delivery->calls.load (), 1) << "the handler runs exactly once";
	return future.get ();
}

class PlainUnit : public platform::AUAudioUnit
{
public:
	explicit PlainUnit (const platform::AudioComponentDescription& description) : platform::AUAudioUnit (description) {}
	platform::AURenderBlock renderBlock () override { return nullptr; }
};

/** Registers a unit of this subtype that takes `delay` to make. */
platform::AudioComponentDescription registerSlowUnit (const char (&subtype)[5], std::chrono::milliseconds delay)
{
	// The array of five holds four characters and the terminator, so a subtype of another length
	// does not compile.
	const platform::AudioComponentDescription description {platform::FourCC ("aumu"), platform::FourCC (subtype), platform::FourCC ("TEST"), 0, 0};
	platform::AUAudioUnit::registerSubclass (
	    [delay] (const platform::AudioComponentDescription& d, platform::NSError**) {
		    // The factory itself sleeps, which keeps the instantiation under way for that long.
		    // Callers choose a delay well above the stop limit they test, such as 300 ms against
		    // 50 ms.
		    std::this_thread::sleep_for (delay);
		    // Adopt takes over the reference that new created without adding one, so the count is
		    // not left one too high.
		    return platform::StrongRef<platform::AUAudioUnit> (platform::StrongRef<PlainUnit>::adopt (new PlainUnit (d)));
	    },
	    description, "Slow", 1);
	return description;
}

/** A temporary HOME, so that nothing the user installed changes a result. */
class TemporaryHome
{
public:
	TemporaryHome ()
	{
		// The process id keeps test processes running side by side out of each other's folder.
		folder = std::filesystem::temp_directory_path () / ("ostrel-home-" + std::to_string (::getpid ()));
		std::filesystem::create_directories (folder);
		// The old value is copied into a string before setenv, which may invalidate the pointer
		// getenv returned.
		if (const char* old = std::getenv ("HOME"))
			previous = old;
		setenv ("HOME", folder.c_str (), 1);
	}
	~TemporaryHome ()
	{
		setenv ("HOME", previous.c_str (), 1);
		std::error_code error;
		// The overload with an error code reports a failed removal instead of throwing out of the
		// destructor.
		std::filesystem::remove_all (folder, error);
	}
	std::filesystem::path folder;

private:
	std::string previous;
};

} // namespace

TEST (AudioUnitServices, NothingMatchingDeliversNilOnAThreadOfThePlatform)
{
	TemporaryHome home;
	platform::StrongRef<platform::AUAudioUnit> unit;
	const auto [delivered, thread] =
	    instantiate ({platform::FourCC ("aumu"), platform::FourCC ("none"), platform::FourCC ("NONE"), 0, 0}, unit);
	EXPECT_EQ (delivered, nullptr);
	// Even a lookup that fails may not call the handler inline on the caller's thread.
	EXPECT_NE (thread, std::this_thread::get_id ());
}

TEST (AudioUnitServices, InProcessRegistrationMatchesByDescription)
{
	const platform::AudioComponentDescription registered {platform::FourCC ("aumf"), platform::FourCC ("plan"), platform::FourCC ("TEST"), 7, 0};
	platform::AUAudioUnit::registerSubclass (
	    [] (const platform::AudioComponentDescription& d, platform::NSError**) {
		    return platform::StrongRef<platform::AUAudioUnit> (platform::StrongRef<PlainUnit>::adopt (new PlainUnit (d)));
	    },
	    registered, "Plain", 1);
	struct Case { platform::AudioComponentDescription query; bool found; };
	// Type, subtype and manufacturer must agree, and flags are compared only in the bits the
	// query's mask selects. Against the registered flags 7, a query of 8 with every mask bit set
	// fails, while a query of 0 with mask 0 compares no bits and matches.
	const Case cases[] = {
	    {{platform::FourCC ("aumf"), platform::FourCC ("plan"), platform::FourCC ("TEST"), 0, 0}, true},    // flags ignored with mask 0
	    {{platform::FourCC ("aumf"), platform::FourCC ("plan"), platform::FourCC ("TEST"), 7, ~0u}, true},
	    {{platform::FourCC ("aumf"), platform::FourCC ("plan"), platform::FourCC ("TEST"), 8, ~0u}, false},
	    {{platform::FourCC ("aumf"), platform::FourCC ("plan"), platform::FourCC ("OTHR"), 0, 0}, false},
	    {{platform::FourCC ("aumu"), platform::FourCC ("plan"), platform::FourCC ("TEST"), 0, 0}, false},
	};
	for (const Case& c : cases)
	{
		platform::StrongRef<platform::AUAudioUnit> unit;
		const auto [delivered, thread] = instantiate (c.query, unit);
		EXPECT_EQ (delivered != nullptr, c.found);
		if (unit)
		{
			EXPECT_EQ (unit->componentDescription ().componentSubType, platform::FourCC ("plan"));
			EXPECT_EQ (unit->retainCount (), 1u) << "the handler's reference was the caller's to keep";
		}
	}
}

TEST (AudioUnitServices, AUnitWhoseExtensionEndsSaysSo)
{
	// OSTREL_TEST_UNIT_ENDS: the unit's extension goes away after a while;
	// the notice names the unit and comes on a thread of the platform's, and
	// the unit's render and full state answer as a dead extension's do.
	const platform::AudioComponentDescription description = registerSlowUnit ("ends", 0ms);
	// The setting is in place only around the first instantiation. The second unit is made after
	// unsetenv and serves as the control: a notice for it fails the test.
	setenv ("OSTREL_TEST_UNIT_ENDS", "500", 1);
	platform::StrongRef<platform::AUAudioUnit> unit;
	instantiate (description, unit);
	unsetenv ("OSTREL_TEST_UNIT_ENDS");
	ASSERT_TRUE (unit);

	std::promise<std::thread::id> noticed;
	std::atomic<int> notices {0};
	platform::StrongRef<platform::NSObject> observer = platform::NSNotificationCenter::defaultCenter ().addObserverForName (
	    platform::kAudioComponentInstanceInvalidationNotification, unit.get (), [&] {
		    if (++notices == 1)
			    noticed.set_value (std::this_thread::get_id ());
	    });
	platform::StrongRef<platform::AUAudioUnit> other;
	instantiate (description, other);
	platform::StrongRef<platform::NSObject> otherObserver = platform::NSNotificationCenter::defaultCenter ().addObserverForName (
	    platform::kAudioComponentInstanceInvalidationNotification, other.get (), [] { ADD_FAILURE () << "a unit asked for without the setting lives"; });
	EXPECT_TRUE (unit->fullState ()) << "alive at first";
	// Taking the future this late loses nothing, since the promise keeps a value that was set
	// earlier.
	auto future = noticed.get_future ();
	ASSERT_EQ (future.wait_for (5s), std::future_status::ready);
	EXPECT_NE (future.get (), std::this_thread::get_id ());
	EXPECT_FALSE (unit->fullState ());
	// PlainUnit's own override returns a null block, so the block required here has to come from
	// the platform's handling of the ended unit.
	platform::AURenderBlock render = unit->renderBlock ();
	ASSERT_TRUE (render);
	platform::AudioTimeStamp timeStamp {};
	EXPECT_EQ ((*render) (nullptr, &timeStamp, 64, 0, nullptr, nullptr), platform::kAudioComponentErr_InstanceInvalidated);
	platform::NSNotificationCenter::defaultCenter ().removeObserver (observer.get ());
	platform::NSNotificationCenter::defaultCenter ().removeObserver (otherObserver.get ());
	// Posting the same notice by hand gives a still registered observer something to react to, so
	// a count that stays at 1 shows that the removal worked.
	platform::NSNotificationCenter::defaultCenter ().postNotificationName (platform::kAudioComponentInstanceInvalidationNotification, unit.get ());
	EXPECT_EQ (notices.load (), 1) << "nothing after the observer was removed";
}

TEST (AudioUnitServices, ExtensionLibrariesAreFoundInTheUserFolder)
{
	TemporaryHome home;
	const platform::AudioComponentDescription tiny {platform::FourCC ("aufx"), platform::FourCC ("tiny"), platform::FourCC ("TEST"), 0, 0};
	platform::StrongRef<platform::AUAudioUnit> unit;
	// The lookup must fail first, so that the later success can only come from the library copied
	// in between.
	EXPECT_EQ (instantiate (tiny, unit).first, nullptr) << "not installed yet";

	const auto folder = home.folder / ".local/lib/ostrel/extensions";
	std::filesystem::create_directories (folder);
	std::filesystem::copy_file (OSTREL_TINY_EXTENSION, folder / "tiny.so");
	// A library that is not an extension is passed over with a log line.
	std::filesystem::copy_file (OSTREL_TINY_EXTENSION, folder / "broken.so.txt");
	// No rescan is requested, so this also requires that the earlier miss was not remembered.
	EXPECT_NE (instantiate (tiny, unit).first, nullptr);
	ASSERT_TRUE (unit);
	EXPECT_STREQ (unit->className (), "TinyUnit");
}

TEST (AudioUnitServices, MainQueueRunsInOrderOffTheCallersThread)
{
	std::vector<int> order;
	std::mutex mutex;
	std::atomic<bool> offCaller {true};
	const auto caller = std::this_thread::get_id ();
	for (int i = 0; i < 200; ++i)
		platform::dispatch_async (platform::dispatch_get_main_queue (), [&, i] {
			if (std::this_thread::get_id () == caller)
				offCaller = false;
			std::lock_guard<std::mutex> lock (mutex);
			order.push_back (i);
		});
	ASSERT_TRUE (platform::waitUntilIdle (10s));
	// Read without the mutex, which holds only because waitUntilIdle returned true and no task is
	// left to append.
	ASSERT_EQ (order.size (), 200u);
	for (int i = 0; i < 200; ++i)
		EXPECT_EQ (order[static_cast<size_t> (i)], i);
	EXPECT_TRUE (offCaller);
}

TEST (AudioUnitServices, CapturedObjectsLiveAsLongAsTheirTask)
{
	// The count of 1 below shows that stringWithUTF8String hands its reference to the caller, so
	// adopt must be used here; retaining would leave an extra one.
	platform::StrongRef<platform::NSString> text = platform::StrongRef<platform::NSString>::adopt (platform::NSString::stringWithUTF8String ("kept"));
	EXPECT_EQ (text->retainCount (), 1u);
	{
		// The capture is a StrongRef by value, so the block owns a reference of its own and the
		// count goes from 1 to 2.
		auto block = platform::makeBlock<size_t ()> ([captured = text] { return captured->UTF8String ().size (); });
		EXPECT_EQ (text->retainCount (), 2u);
		EXPECT_EQ ((*block) (), 4u);
		platform::StrongRef<platform::Block<size_t ()>> copy = block;
		EXPECT_EQ (block->retainCount (), 2u);
		EXPECT_EQ (text->retainCount (), 2u) << "copying the block's reference does not copy the capture";
	}
	// Leaving the scope drops both references to the block. The last one destroys the block with
	// its capture, taking the count from 2 back to 1.
	EXPECT_EQ (text->retainCount (), 1u);

	std::promise<void> started;
	std::promise<void> proceed;
	auto proceedFuture = proceed.get_future ().share ();
	platform::dispatch_async (platform::dispatch_get_main_queue (), [&started, proceedFuture] {
		started.set_value ();
		proceedFuture.wait ();
	});
	// Once the first task has signalled, it occupies the queue until proceed is set. The next task
	// is therefore certain to be still waiting when its capture is counted.
	started.get_future ().wait ();
	platform::dispatch_async (platform::dispatch_get_main_queue (), [captured = text] {});
	EXPECT_EQ (text->retainCount (), 2u) << "retained while queued";
	proceed.set_value ();
	ASSERT_TRUE (platform::waitUntilIdle (10s));
	EXPECT_EQ (text->retainCount (), 1u);

	// Storing replaces and releases.
	platform::StrongRef<platform::NSString> other = platform::StrongRef<platform::NSString>::adopt (platform::NSString::stringWithUTF8String ("other"));
	platform::StrongRef<platform::NSString> field = text;
	EXPECT_EQ (text->retainCount (), 2u);
	// The assignment releases the old object and retains the new one: text goes from 2 to 1 and
	// other from 1 to 2.
	field = other;
	EXPECT_EQ (text->retainCount (), 1u);
	EXPECT_EQ (other->retainCount (), 2u);
}

TEST (AudioUnitServices, QuiesceDropsWhatIsLateAndStopsThreads)
{
	std::promise<void> proceed;
	auto gate = proceed.get_future ().share ();
	std::atomic<int> ran {0};
	platform::dispatch_async (platform::dispatch_get_main_queue (), [gate, &ran] {
		// The wait is bounded so that the task ends even if the gate is not opened, yet it is far
		// longer than the 50 ms stop.
		gate.wait_for (2s);
		++ran;
	});
	platform::dispatch_async (platform::dispatch_get_main_queue (), [&ran] { ++ran; });
	const auto start = std::chrono::steady_clock::now ();
	EXPECT_FALSE (platform::quiesce (50ms)) << "the first task holds the queue";
	// The bound lies below the gate's 2 s, so a stop that waited for the running task would fail
	// here.
	EXPECT_LT (std::chrono::steady_clock::now () - start, 1s) << "the stop keeps its deadline";
	proceed.set_value ();
	EXPECT_TRUE (platform::waitUntilIdle (1s));
	EXPECT_EQ (ran.load (), 1) << "the late task was dropped, the running one finished on its own";
	// The queue starts again when needed.
	platform::dispatch_async (platform::dispatch_get_main_queue (), [&ran] { ++ran; });
	EXPECT_TRUE (platform::waitUntilIdle (10s));
	EXPECT_EQ (ran.load (), 2);
	EXPECT_TRUE (platform::quiesce (1s));
}

namespace {

/** Threads of this process with the given name. A thread just joined can
    still be listed for a moment while the kernel releases it, so a count
    above zero is taken only once it has stayed so for a second: a thread a
    stop left behind stays for good. */
int threadsNamed (const std::string& name)
{
	auto count = [&name] {
		int found = 0;
		for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
		{
			// If the thread has gone since the listing, the open fails and the text stays empty,
			// so it does not match a queue's name.
			std::ifstream comm (task.path () / "comm");
			std::string text;
			std::getline (comm, text);
			found += text == name;
		}
		return found;
	};
	const auto until = std::chrono::steady_clock::now () + 1s;
	int found = count ();
	// Returns as soon as the count reaches zero; only a thread that stays costs the full second.
	while (found > 0 && std::chrono::steady_clock::now () < until)
	{
		std::this_thread::sleep_for (1ms);
		found = count ();
	}
	return found;
}

/** Runs quiesce on a thread of its own; a stop that never returns ends the
    test process instead of hanging it. */
bool quiesceWithin (std::chrono::milliseconds limit)
{
	// Shared because the detached thread may still be inside set_value when this function returns.
	auto done = std::make_shared<std::promise<bool>> ();
	auto result = done->get_future ();
	std::thread ([done, limit] { done->set_value (platform::quiesce (limit)); }).detach ();
	if (result.wait_for (20s) != std::future_status::ready)
	{
		ADD_FAILURE () << "quiesce never returned";
		// Skips static destructors and exit handlers, which could themselves block on the stuck
		// stop.
		std::_Exit (1);
	}
	return result.get ();
}

} // namespace

TEST (AudioUnitServices, PostsDuringStopNeitherHangNorLeaveAThread)
{
	// Each queue has a task running past the limit, which posts again as it
	// finishes, while quiesce is joining its thread; another thread posts
	// all through the stop.
	const platform::AudioComponentDescription slow = registerSlowUnit ("slow", 300ms);
	for (int round = 0; round < 3; ++round)
	{
		SCOPED_TRACE (round);
		std::atomic<bool> stopping {false};
		// Queued tasks hold a reference to this local, so the round relies on its second stop to
		// finish or drop them before the variable goes away.
		std::atomic<int> late {0};
		platform::AUAudioUnit::instantiateWithComponentDescription (slow, 0, [&late] (platform::AUAudioUnit*, platform::NSError*) {
			platform::dispatch_async (platform::dispatch_get_main_queue (), [&late] { ++late; });
		});
		platform::dispatch_async (platform::dispatch_get_main_queue (), [&late] {
			std::this_thread::sleep_for (300ms);
			platform::dispatch_async (platform::dispatch_get_main_queue (), [&late] { ++late; });
		});
		// The flag is raised only after quiesce has returned, so posts arrive from before the stop
		// until after it.
		std::thread poster ([&stopping, &late] {
			while (!stopping)
			{
				platform::dispatch_async (platform::dispatch_get_main_queue (), [&late] { ++late; });
				std::this_thread::sleep_for (1ms);
			}
		});
		// Gives both queues time to begin their 300 ms tasks. The 50 ms stop then ends at about 70
		// ms, with both still running.
		std::this_thread::sleep_for (20ms);
		EXPECT_FALSE (quiesceWithin (50ms)) << "both queues were still busy";
		stopping = true;
		// The poster must end before the second stop: a later post would start the main queue
		// again, and threadsNamed would count its thread.
		poster.join ();
		// What was posted after the stop had begun was dropped, or ran before it.
		EXPECT_TRUE (quiesceWithin (5s));
		EXPECT_EQ (threadsNamed ("main-queue"), 0);
		EXPECT_EQ (threadsNamed ("au-services"), 0);
	}
	// Both queues start again on demand.
	std::promise<void> ran;
	platform::dispatch_async (platform::dispatch_get_main_queue (), [&ran] { ran.set_value (); });
	EXPECT_EQ (ran.get_future ().wait_for (10s), std::future_status::ready);
	EXPECT_TRUE (platform::quiesce (5s));
}

namespace {

/** Starts an instantiation that posts to the main queue as it ends, and ends the process meanwhile. */
[[noreturn]] void exitWhileAnInstantiationIsUnderWay ()
{
	const platform::AudioComponentDescription slow = registerSlowUnit ("xslw", 200ms);
	platform::AUAudioUnit::instantiateWithComponentDescription (slow, 0, [] (platform::AUAudioUnit*, platform::NSError*) {
		for (int i = 0; i < 100; ++i)
			platform::dispatch_async (platform::dispatch_get_main_queue (), [] {});
	});
	// Uses the main queue only after the services queue. Statics are destroyed in reverse order of
	// construction, so this order is the one in which the main queue would go while the services
	// queue can still post to it.
	platform::dispatch_async (platform::dispatch_get_main_queue (), [] {});
	std::this_thread::sleep_for (20ms);
	// std::exit runs the static destructors, which is the phase under test. The sleep before it
	// leaves about 180 ms of the instantiation still to run.
	std::exit (0);
}

} // namespace

TEST (AudioUnitServicesTeardown, AProcessMayEndWhileAnInstantiationIsUnderWay)
{
	// A host that exits without unloading the module, an instantiation still
	// running: the services queue (made first) posts to the main queue (made
	// second) while the process's statics go. Neither may be gone.
	GTEST_FLAG_SET (death_test_style, "threadsafe");
	EXPECT_EXIT (exitWhileAnInstantiationIsUnderWay (), ::testing::ExitedWithCode (0), "");
}

TEST (AudioUnitServicesTeardown, StopsAtOnceFromManyThreads)
{
	for (int round = 0; round < 20; ++round)
	{
		for (int i = 0; i < 4; ++i)
		{
			// Four tasks of 2 ms need about 8 ms against a limit of 5 ms, so a stop may or may not
			// finish in time. The results of the stops below are ignored for that reason.
			platform::dispatch_async (platform::dispatch_get_main_queue (), [] { std::this_thread::sleep_for (2ms); });
			platform::AUAudioUnit::instantiateWithComponentDescription (
			    {platform::FourCC ("aumu"), platform::FourCC ("none"), platform::FourCC ("TEST"), 0, 0}, 0,
			    [] (platform::AUAudioUnit*, platform::NSError*) {});
		}
		std::thread a ([] { platform::quiesce (5ms); });
		std::thread b ([] { platform::quiesce (5ms); });
		platform::quiesce (5ms);
		a.join ();
		b.join ();
	}
	// Nothing was left broken: both queues run work again.
	std::promise<void> ran;
	// The handler runs for the services queue and fulfils the promise through the main queue, so
	// one wait covers both.
	platform::AUAudioUnit::instantiateWithComponentDescription ({platform::FourCC ("aumu"), platform::FourCC ("none"), platform::FourCC ("TEST"), 0, 0}, 0,
	                                                            [&ran] (platform::AUAudioUnit*, platform::NSError*) {
		                                                            platform::dispatch_async (platform::dispatch_get_main_queue (), [&ran] { ran.set_value (); });
	                                                            });
	EXPECT_EQ (ran.get_future ().wait_for (10s), std::future_status::ready);
	EXPECT_TRUE (platform::quiesce (5s));
}

TEST (AudioUnitServicesTeardown, AHungTaskDoesNotHoldTheStop)
{
	// A main task that outlives the stop's limit, then asks the services
	// queue for work: the stop returns at its limit, and the next one joins
	// every thread the first gave up on.
	std::atomic<int> late {0};
	platform::dispatch_async (platform::dispatch_get_main_queue (), [&late] {
		std::this_thread::sleep_for (1s);
		platform::AUAudioUnit::instantiateWithComponentDescription ({platform::FourCC ("aumu"), platform::FourCC ("none"), platform::FourCC ("TEST"), 0, 0}, 0,
		                                                            [&late] (platform::AUAudioUnit*, platform::NSError*) { ++late; });
	});
	std::this_thread::sleep_for (20ms);
	const auto start = std::chrono::steady_clock::now ();
	EXPECT_FALSE (platform::quiesce (50ms));
	// The task has about 980 ms left when the stop begins, so a stop that waited for it would
	// exceed this bound.
	EXPECT_LT (std::chrono::steady_clock::now () - start, 500ms) << "the stop keeps its limit";
	// The task asks for its instantiation only after the first stop has returned. Waiting here
	// lets that request complete; stopping again at once could drop it and leave late at 0.
	EXPECT_TRUE (platform::waitUntilIdle (10s));
	EXPECT_TRUE (platform::quiesce (5s));
	EXPECT_EQ (late.load (), 1) << "the task finished on its own, and its work ran";
	EXPECT_EQ (threadsNamed ("main-queue"), 0);
	EXPECT_EQ (threadsNamed ("au-services"), 0);
}
