// A restored state and the rack's unit, in whichever order they come: the
// host's first read is the rack's, a save in between loses nothing, and a
// host that sends back what it read before the rack's values were known
// never overwrites the rack.
#include "support/BridgeFixture.h"
#include "support/StateStreams.h"

#include "processor/LogLines.h"

#include "host/ComponentHandler.h"

#include "OstrelPlatform/Foundation/NSNumber.h"
#include "OstrelPlatform/dispatch/dispatch.h"

#include <future>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;
using testing_support::BridgeTest;
using testing_support::ScriptedRack;
using testing_support::restore;
using testing_support::save;

namespace {

/** A saved state whose rack holds `p1` and `p3` (0 to 100). */
std::vector<uint8_t> savedState (double p1, double p3)
{
	return testing_support::stream (platform::NSDictionary::dictionaryWithEntries ({
	                                    {"p1", platform::NSNumber::numberWithDouble (p1)},
	                                    {"p3", platform::NSNumber::numberWithDouble (p3)},
	                                }).get ());
}

} // namespace

TEST_F (BridgeTest, RestoreMeetsTheUnitInEitherOrder)
{
	enum class Arrival { beforeSetState, duringSetState, afterSetStateGaveUp };
	struct Case
	{
		const char* name;
		Arrival arrival;
	};
	const Case cases[] = {
	    {"the unit before setState", Arrival::beforeSetState},
	    {"the unit while setState waits for it", Arrival::duringSetState},
	    {"the unit after setState stopped waiting", Arrival::afterSetStateGaveUp},
	};
	const auto saved = savedState (37, 70);
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		plugins.clear ();
		ScriptedRack::instance ().reset ();
		ScriptedRack::instance ().install (c.arrival == Arrival::beforeSetState ? ScriptedRack::Delivery::immediately
		                                                                        : ScriptedRack::Delivery::held);
		host::Plugin& plugin = make ("Ostrel");
		setup (plugin, 48000, 64);
		ASSERT_EQ (plugin.component ()->setActive (true), kResultOk);
		auto* handler = new host::ComponentHandler;
		plugin.controller ()->setComponentHandler (handler);
		handler->rereadOnRestart (plugin.controller ());
		if (c.arrival == Arrival::beforeSetState)
			ASSERT_TRUE (idle ());
		std::thread rack;
		if (c.arrival == Arrival::duringSetState)
			rack = std::thread ([] {
				std::this_thread::sleep_for (100ms);
				ScriptedRack::instance ().release ();
			});

		ASSERT_EQ (restore (plugin, saved), kResultOk);
		if (rack.joinable ())
			rack.join ();
		// A host reads every parameter after a restore, and sends back what it read.
		const double first = plugin.controller ()->getParamNormalized (1);
		EXPECT_EQ (save (plugin), saved) << "a save now keeps the state as it came";

		host::ProcessBuffers buffers (plugin.component (), 64);
		if (c.arrival == Arrival::afterSetStateGaveUp)
		{
			EXPECT_EQ (first, 0.0) << "no rack values to answer yet";
			ScriptedRack::instance ().release ();
			ASSERT_TRUE (idle ());
			EXPECT_NEAR (plugin.controller ()->getParamNormalized (1), 0.37, 1e-6) << "the rack's value, once it has come";
		}
		else
			EXPECT_NEAR (first, 0.37, 1e-6) << "the first read is the restored value";
		auto unit = this->unit ();
		ASSERT_TRUE (unit);
		EXPECT_EQ (unit->fullStateCalls.load (), 1);
		unit->parameters.clear ();
		buffers.inputChanges ().add (1, 5, first);
		plugin.processor ()->process (buffers.data (64));
		buffers.advance ();
		if (c.arrival == Arrival::afterSetStateGaveUp)
			EXPECT_EQ (unit->parameters.size (), 0u) << "the echo of a placeholder never reaches the rack";
		EXPECT_FLOAT_EQ (unit->parameterTree ()->parameterWithAddress (1)->value (), 37.f);
		EXPECT_EQ (save (plugin), saved) << "saved again, the state is the one restored";

		// What the user or automation sends still reaches the rack, at its sample.
		unit->parameters.clear ();
		buffers.inputChanges ().add (1, 9, 0.5);
		buffers.inputChanges ().add (1, 20, first);
		plugin.processor ()->process (buffers.data (64));
		const auto scheduled = unit->parameters.all ();
		ASSERT_EQ (scheduled.size (), 2u);
		EXPECT_EQ (scheduled[0].time, 64 + 9);
		EXPECT_FLOAT_EQ (scheduled[0].value, 50.f);
		EXPECT_EQ (scheduled[1].time, 64 + 20);
		EXPECT_FLOAT_EQ (scheduled[1].value, float (first * 100));

		handler->rereadOnRestart (nullptr);
		plugin.controller ()->setComponentHandler (nullptr);
		handler->release ();
		plugin.component ()->setActive (false);
	}
}

TEST_F (BridgeTest, PlaceholdersAreForgottenOnceTheHostReadsTheRacksValues)
{
	// A new instance read before its unit came; the host, told of the rack's
	// values, reads them; a change to the old placeholder is then the user's,
	// even in the very next process call.
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
	host::Plugin& plugin = make ("Ostrel");
	auto* handler = new host::ComponentHandler;
	plugin.controller ()->setComponentHandler (handler);
	handler->rereadOnRestart (plugin.controller ());
	EXPECT_EQ (plugin.controller ()->getParamNormalized (3), 0.0);
	ScriptedRack::instance ().release ();
	auto unit = activate (plugin, 48000, 64);
	ASSERT_TRUE (unit);
	// The rack's value differs from the placeholder; the host is told at the end of setState.
	ASSERT_EQ (restore (plugin, savedState (12, 50)), kResultOk);
	ASSERT_GE (handler->edits ().size (), 1u) << "told at the end of setState";
	EXPECT_NEAR (plugin.controller ()->getParamNormalized (3), 0.5, 1e-6);
	host::ProcessBuffers buffers (plugin.component (), 64);
	unit->parameters.clear ();
	buffers.inputChanges ().add (3, 0, 0.0);
	plugin.processor ()->process (buffers.data (64));
	ASSERT_EQ (unit->parameters.size (), 1u);
	EXPECT_FLOAT_EQ (unit->parameters.all ()[0].value, 0.f);
	plugin.component ()->setActive (false);
	handler->rereadOnRestart (nullptr);
	plugin.controller ()->setComponentHandler (nullptr);
	handler->release ();
}

TEST_F (BridgeTest, APendingStateTheRackCannotTakeIsKept)
{
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
	host::Plugin& plugin = make ("Ostrel");
	const auto saved = savedState (12, 34);
	ASSERT_EQ (restore (plugin, saved), kResultOk); // gives up waiting: pending
	ScriptedRack::instance ().failFullState = true;
	ScriptedRack::instance ().release ();
	ASSERT_TRUE (unit ());
	EXPECT_EQ (log.count (std::string (tavok::logline::kTakeInFailedPrefix) + "pending state"), 1u);
	EXPECT_EQ (save (plugin), saved) << "the user's state is saved again, not lost";
	// The next restore replaces it.
	ScriptedRack::instance ().failFullState = false;
	const auto next = savedState (56, 78);
	ASSERT_EQ (restore (plugin, next), kResultOk);
	EXPECT_EQ (save (plugin), next);
	EXPECT_NEAR (plugin.controller ()->getParamNormalized (1), 0.56, 1e-6);
}

TEST_F (BridgeTest, AViewControllerRequestDroppedByStoppingQueuesEndsTheSelfReference)
{
	// The main queue is busy when the unit comes, so the view-controller
	// request waits behind; the queues stop before it runs and drop it.
	std::promise<void> proceed;
	auto busy = proceed.get_future ().share ();
	platform::dispatch_async (platform::dispatch_get_main_queue (), [busy] { busy.wait (); });
	make ("Ostrel");
	// Once the unit is being taken in, the request follows on the same thread.
	auto takenIn = [this] {
		for (const std::string& message : log.messages ())
			if (message.rfind (tavok::logline::kUnitArrivedPrefix, 0) == 0)
				return true;
		return false;
	};
	for (int i = 0; i < 1000 && !takenIn (); ++i)
		std::this_thread::sleep_for (10ms);
	ASSERT_TRUE (takenIn ());
	std::thread unblock ([&proceed] {
		std::this_thread::sleep_for (200ms);
		proceed.set_value ();
	});
	EXPECT_FALSE (platform::quiesce (50ms)) << "the request was dropped";
	unblock.join ();
	EXPECT_EQ (ScriptedRack::instance ().lastUnit ()->viewControllerRequests.load (), 0);
	plugins.clear ();
	EXPECT_EQ (log.count (tavok::logline::kDestroy), 1u) << "the host's release destroys the processor";
}
