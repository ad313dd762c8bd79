// Changes made in the rack's own view reach the host as edits, on the main queue.
#include "support/BridgeFixture.h"

#include "processor/LogLines.h"

#include "host/ComponentHandler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testing_support::BridgeTest;
using testing_support::ScriptedRack;

namespace {

platform::AUParameterAutomationEvent event (platform::AUParameterAddress address, platform::AUValue value, platform::AUParameterAutomationEventType type = 999)
{
	return {0, address, value, type, 0};
}

} // namespace

TEST_F (BridgeTest, AutomationBecomesHostEdits)
{
	struct Case
	{
		const char* name;
		std::vector<platform::AUParameterAutomationEvent> events;
		std::vector<std::pair<ParamID, double>> edits; // one begin/perform/end triple each
	};
	const Case cases[] = {
	    {"rack edit", {event (3, 25.f)}, {{3, 0.25}}},
	    {"value, touch and release events", {event (3, 25.f, 0), event (3, 25.f, 1), event (3, 25.f, 2)}, {}},
	    {"above the range", {event (4, 150.f)}, {{4, 1.0}}},
	    {"below the range", {event (4, -20.f)}, {{4, 0.0}}},
	    {"address of no parameter", {event (0, 10.f), event (33, 10.f), event (40, 10.f), event (1000, 10.f)}, {}},
	    {"high address bits", {event ((platform::AUParameterAddress (1) << 32) + 5, 50.f)}, {{5, 0.5}}},
	    {"not a number", {event (6, std::nanf (""))}, {}},
	    {"a batch in order", {event (1, 10.f), event (32, 20.f), event (7, 30.f)}, {{1, 0.1}, {32, 0.2}, {7, 0.3}}},
	};
	host::Plugin& plugin = make ("Ostrel");
	auto unit = this->unit ();
	ASSERT_TRUE (unit);
	auto* handler = new host::ComponentHandler;
	ASSERT_EQ (plugin.controller ()->setComponentHandler (handler), kResultTrue);
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		handler->clear ();
		unit->emitAutomation (c.events);
		ASSERT_TRUE (idle ());
		// No host thread lent its run loop: the edits wait for the host's
		// next call that may call back, and come on its thread.
		EXPECT_TRUE (handler->gestures ().empty ());
		plugin.controller ()->getParamNormalized (1);
		EXPECT_TRUE (handler->gestures ().empty ()) << "nothing is delivered from inside getParamNormalized";
		callThatMayCallBack (plugin);
		const auto edits = handler->gestures ();
		ASSERT_EQ (edits.size (), 3 * c.edits.size ());
		for (size_t i = 0; i < c.edits.size (); ++i)
		{
			const auto [id, value] = c.edits[i];
			EXPECT_EQ (edits[3 * i].kind, host::Edit::begin);
			EXPECT_EQ (edits[3 * i + 1].kind, host::Edit::perform);
			EXPECT_EQ (edits[3 * i + 2].kind, host::Edit::end);
			for (size_t k = 0; k < 3; ++k)
			{
				EXPECT_EQ (edits[3 * i + k].id, id);
				EXPECT_EQ (edits[3 * i + k].thread, std::this_thread::get_id ()) << "edits come on the host's thread";
			}
			EXPECT_NEAR (edits[3 * i + 1].value, value, 1e-6);
			EXPECT_NEAR (plugin.controller ()->getParamNormalized (id), value, 1e-6);
		}
	}
	plugin.controller ()->setComponentHandler (nullptr);
	handler->release ();
}

TEST_F (BridgeTest, AutomationForADestroyedProcessorGoesNowhere)
{
	make ("Ostrel");
	auto unit = this->unit ();
	ASSERT_TRUE (unit);
	plugins.clear ();
	ASSERT_EQ (log.count (tavok::logline::kDestroy), 1u);
	// The unit outlives the processor here (the test holds it); its observer must not reach it.
	unit->emitAutomation ({event (3, 25.f)});
	EXPECT_TRUE (idle ());
}

TEST_F (BridgeTest, TheHostIsCalledBackOnlyWhereItMayBe)
{
	// The rack's unit arrives and its view edits parameters while the host
	// reads, writes and converts parameter values: none of those calls may
	// call the host back. The host hears of it all at a call that may.
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
	host::Plugin& plugin = make ("Ostrel");
	auto* handler = new host::ComponentHandler;
	plugin.controller ()->setComponentHandler (handler);
	std::atomic<bool> done {false};
	std::thread rack ([&done] {
		ScriptedRack::instance ().release ();
		ASSERT_TRUE (ScriptedRack::instance ().waitForUnits (1));
		ASSERT_TRUE (idle ());
		auto unit = ScriptedRack::instance ().lastUnit ();
		for (int i = 0; i < 50; ++i)
			unit->emitAutomation ({platform::AUParameterAutomationEvent {0, platform::AUParameterAddress (1 + i % 32), float (i), 999, 0}});
		ASSERT_TRUE (idle ());
		done = true;
	});
	IEditController* controller = plugin.controller ();
	for (int i = 0; !done || i < 100; ++i)
	{
		host::NoCallBack inside;
		const auto id = ParamID (1 + i % 32);
		controller->getParamNormalized (id);
		controller->setParamNormalized (ParamID (33 - id), 0.5);
		controller->plainParamToNormalized (id, controller->normalizedParamToPlain (id, 0.25));
	}
	rack.join ();
	EXPECT_TRUE (handler->edits ().empty ()) << "nothing reaches the host from inside those calls";
	callThatMayCallBack (plugin);
	const auto edits = handler->edits ();
	EXPECT_EQ (handler->gestures ().size (), 150u);
	EXPECT_GE (edits.size (), 151u) << "and the rack's values on arrival";
	for (const host::Edit& edit : edits)
		EXPECT_FALSE (edit.nested);
	plugin.controller ()->setComponentHandler (nullptr);
	handler->release ();
}

TEST_F (BridgeTest, HeldNoticesStayBoundedWithoutLosingTheValues)
{
	// The unit's arrival (the host must read the rack's values), then more
	// edits than are held, with no call that may call the host back.
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
	host::Plugin& plugin = make ("Ostrel");
	auto* handler = new host::ComponentHandler;
	plugin.controller ()->setComponentHandler (handler);
	ScriptedRack::instance ().release ();
	auto unit = this->unit ();
	ASSERT_TRUE (unit);
	std::vector<platform::AUParameterAutomationEvent> events;
	for (int i = 0; i < 5000; ++i)
		events.push_back ({0, platform::AUParameterAddress (1 + i % 32), float (i % 101), 999, 0});
	unit->emitAutomation (events);
	ASSERT_TRUE (idle ());
	callThatMayCallBack (plugin);
	const auto edits = handler->edits ();
	EXPECT_LE (edits.size (), 3u * 4096 + 1);
	EXPECT_GE (std::count_if (edits.begin (), edits.end (), [] (const host::Edit& e) { return e.kind == host::Edit::restart; }), 1)
	    << "the host is told to read the values again";
	// What it then reads is the rack's latest value of every parameter.
	for (int i = 5000 - 32; i < 5000; ++i)
		EXPECT_NEAR (plugin.controller ()->getParamNormalized (ParamID (1 + i % 32)), (i % 101) / 100.0, 1e-6);
	plugin.controller ()->setComponentHandler (nullptr);
	handler->release ();
}
