// The rack's unit arriving as a Mac may deliver it (late, through the main
// queue) while hosts do what they do: nothing the user does is dropped, no
// stale value reaches the rack, the host's main thread is never held dead,
// and the host is told where it can take it.
#include "support/AllocationCounter.h"
#include "support/BridgeFixture.h"
#include "support/Lines.h"
#include "support/StateStreams.h"
#include "support/MainThreadHere.h"
#include "support/UnitArrival.h"

#include "parameters/ParameterIds.h"
#include "processor/LogLines.h"

#include "host/AttributeList.h"
#include "host/ComponentHandler.h"

#include "OstrelPlatform/CoreFoundation/CFRunLoop.h"
#include "OstrelPlatform/Foundation/NSNumber.h"
#include "OstrelPlatform/HostRunLoop.h"
#include "OstrelPlatform/dispatch/dispatch.h"

#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;
using testing_support::AllocationCounter;
using testing_support::BridgeTest;
using testing_support::MainThreadHere;
using testing_support::ScriptedRack;
using testing_support::restore;
using testing_support::save;

namespace {

using tavok::kProgramParameterId;

std::vector<uint8_t> savedState (double p1)
{
	return testing_support::stream (
	    platform::NSDictionary::dictionaryWithEntries ({{"p1", platform::NSNumber::numberWithDouble (p1)}}).get ());
}

size_t restarts (const host::ComponentHandler& handler, int32 flag)
{
	size_t count = 0;
	for (const host::Edit& edit : handler.edits ())
		if (edit.kind == host::Edit::restart && (int32 (edit.value) & flag))
			++count;
	return count;
}

size_t callsStartingWith (const testing_support::ScriptedAudioUnit& unit, const std::string& prefix)
{
	size_t count = 0;
	for (const std::string& call : unit.calls ())
		count += call.rfind (prefix, 0) == 0;
	return count;
}

} // namespace

TEST_F (BridgeTest, APlaceholderEchoIsDroppedAndTheUsersSameValueIsNot)
{
	// The host read parameter 1 before the unit came (a placeholder, 0.0);
	// the unit came. What it sends of parameter 1 afterwards:
	struct Case
	{
		const char* name;
		int quietCallsFirst; // process calls without the parameter before it sends
		bool hostSetsTheController;
		double sent;
		bool reachesTheRack;
	};
	const Case cases[] = {
	    {"the echo, in its next process call", 0, false, 0.0, false},
	    {"the user's 0.0, some calls later", 3, false, 0.0, true},
	    {"the user's 0.0 at once, set on the controller too", 0, true, 0.0, true},
	    {"another value at once", 0, false, 0.25, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		plugins.clear ();
		ScriptedRack::instance ().reset ();
		ScriptedRack::instance ().install (ScriptedRack::Delivery::held);
		host::Plugin& plugin = make ("Ostrel");
		EXPECT_EQ (plugin.controller ()->getParamNormalized (1), 0.0);
		ScriptedRack::instance ().release ();
		auto unit = activate (plugin, 48000, 64);
		ASSERT_TRUE (unit);
		host::ProcessBuffers buffers (plugin.component (), 64);
		for (int i = 0; i < c.quietCallsFirst; ++i)
		{
			plugin.processor ()->process (buffers.data (64));
			buffers.advance ();
		}
		if (c.hostSetsTheController)
			ASSERT_EQ (plugin.controller ()->setParamNormalized (1, c.sent), kResultOk);
		unit->parameters.clear ();
		buffers.inputChanges ().add (1, 3, c.sent);
		plugin.processor ()->process (buffers.data (64));
		EXPECT_EQ (unit->parameters.size (), c.reachesTheRack ? 1u : 0u);
		plugin.component ()->setActive (false);
	}
}

TEST_F (BridgeTest, InitializeAgainShowsTheRacksValuesNotDefaults)
{
	ScriptedRack::instance ().setFactoryPresets ({"First", "Second"});
	host::Plugin& plugin = make ("Ostrel");
	ASSERT_TRUE (unit ());
	ASSERT_EQ (restore (plugin, savedState (37)), kResultOk);
	EXPECT_NEAR (plugin.controller ()->getParamNormalized (1), 0.37, 1e-6);

	// What a host does for a program list that came late: terminate, initialize.
	ASSERT_EQ (plugin.component ()->terminate (), kResultOk);
	ASSERT_EQ (plugin.component ()->initialize (plugin.context ()), kResultOk);
	const double read = plugin.controller ()->getParamNormalized (1);
	EXPECT_NEAR (read, 0.37, 1e-6) << "the rack's value, not the parameter's default";
	EXPECT_EQ (plugin.controller ()->getParameterCount (), tavok::kParameterCount + 1) << "the program list again";

	// The host sends back what it read: the rack keeps its value.
	auto unit = activate (plugin, 48000, 64);
	host::ProcessBuffers buffers (plugin.component (), 64);
	buffers.inputChanges ().add (1, 0, read);
	plugin.processor ()->process (buffers.data (64));
	for (const auto& scheduled : unit->parameters.all ())
		EXPECT_NEAR (scheduled.value, 37.f, 1e-3);
	EXPECT_EQ (save (plugin), savedState (37));
	plugin.component ()->setActive (false);
}

TEST_F (BridgeTest, ASaveWhileARestoreWaitsForTheUnitKeepsTheRestoredState)
{
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
	host::Plugin& plugin = make ("Ostrel");
	const auto restored = savedState (37);
	std::thread host ([&] { EXPECT_EQ (restore (plugin, restored), kResultOk); });
	// Another host thread saves while the restore waits (it waits up to 2 s).
	bool keptWhileWaiting = false;
	for (auto end = std::chrono::steady_clock::now () + 1500ms; !keptWhileWaiting && std::chrono::steady_clock::now () < end;)
	{
		keptWhileWaiting = save (plugin) == restored;
		std::this_thread::sleep_for (10ms);
	}
	EXPECT_TRUE (keptWhileWaiting) << "the restored state, not the one before it";
	ScriptedRack::instance ().release ();
	host.join ();
	ASSERT_TRUE (unit ());
	EXPECT_EQ (save (plugin), restored);
}

TEST_F (BridgeTest, OnTheMainThreadTheWaitsTurnTheRunLoopTheUnitComesThrough)
{
	ScriptedRack::instance ().setFactoryPresets ({"First", "Second"});
	// Units delivered through the main queue, as the system may deliver them.
	testing_support::UnitArrival throughMainQueue ("main");
	MainThreadHere mainThread;
	host::Plugin& plugin = make ("Ostrel");
	// The parameter scan and the restore, as a Mac host makes them on its
	// main thread: the unit comes while they wait, not after.
	EXPECT_EQ (plugin.controller ()->getParameterCount (), tavok::kParameterCount + 1) << "the program list";
	// What the main queue runs while the restore waits may call into the
	// plug-in: a save from there keeps the state being restored.
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
	host::Plugin& second = make ("Ostrel");
	std::vector<uint8_t> savedDuringTheWait;
	platform::dispatch_async (platform::dispatch_get_main_queue (), [&] {
		savedDuringTheWait = save (second);
		ScriptedRack::instance ().release ();
	});
	for (host::Plugin* p : {&plugin, &second})
	{
		ASSERT_EQ (restore (*p, savedState (37)), kResultOk);
		EXPECT_NEAR (p->controller ()->getParamNormalized (1), 0.37, 1e-6) << "the first read after the restore";
	}
	EXPECT_EQ (savedDuringTheWait, savedState (37));
}

TEST_F (BridgeTest, AnInstanceClosedFromInsideItsOwnWaitEndsAfterTheCall)
{
	// The user closes the project while it loads: a main-queue task that the
	// wait's run loop runs releases the host's instance, and then no unit
	// comes. The call goes on in a live instance, which goes when it returns.
	MainThreadHere mainThread;
	host::MemoryStream restored (savedState (37));
	const std::pair<const char*, std::function<void (IComponent*, IEditController*)>> calls[] {
	    {"setState", [&] (IComponent* component, IEditController*) { EXPECT_EQ (component->setState (&restored), kResultOk); }},
	    {"the first parameter read", [] (IComponent*, IEditController* controller) { controller->getParameterCount (); }},
	};
	for (const auto& [name, call] : calls)
	{
		SCOPED_TRACE (name);
		ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
		log.clear ();
		host::Plugin& plugin = make ("Ostrel");
		IComponent* component = plugin.component ();
		IEditController* controller = plugin.controller ();
		platform::dispatch_async (platform::dispatch_get_main_queue (), [this] {
			plugins.clear ();
			ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::none);
		});
		call (component, controller);
		EXPECT_TRUE (MainThreadHere::runUntil ([&] { return log.count (tavok::logline::kDestroy) == 1; }));
		ASSERT_TRUE (idle ());
	}
}

TEST_F (BridgeTest, NoNoticeFromInsideTheProgramCallsWhoseWaitTurnsTheRunLoop)
{
	// The host reads or chooses one instance's program, which waits for its
	// unit on the main thread, turning the run loop; what the loop runs
	// there (another instance's rack edit, here) tells the host nothing
	// inside that call, and everything right after it.
	ScriptedRack::instance ().setFactoryPresets ({"First", "Second"});
	testing_support::UnitArrival throughMainQueue ("main:50");
	MainThreadHere mainThread;
	struct Call
	{
		const char* name;
		std::function<void (IEditController*)> call;
	};
	for (const Call& c : {Call {"getParamNormalized (4000)", [] (IEditController* controller) { controller->getParamNormalized (kProgramParameterId); }},
	                      Call {"setParamNormalized (4000)", [] (IEditController* controller) { controller->setParamNormalized (kProgramParameterId, 1.0); }}})
	{
		SCOPED_TRACE (c.name);
		host::Plugin& other = make ("Ostrel FX");
		auto* handler = new host::ComponentHandler;
		other.controller ()->setComponentHandler (handler);
		ASSERT_TRUE (MainThreadHere::runUntil ([] { return ScriptedRack::instance ().lastUnit () != nullptr; }));
		ASSERT_TRUE (MainThreadHere::runUntil ([&] { return !handler->edits ().empty (); })) << "told of its unit's values";
		const size_t before = handler->edits ().size ();
		ScriptedRack::instance ().lastUnit ()->emitAutomation ({platform::AUParameterAutomationEvent {0, 3, 40.f, 999, 0}});
		host::Plugin& plugin = make ("Ostrel");
		c.call (plugin.controller ());
		EXPECT_EQ (handler->edits ().size (), before) << "called back from inside the call";
		EXPECT_TRUE (MainThreadHere::runUntil ([&] { return handler->gestures ().size () == 3; })) << "told after it";
		other.controller ()->setComponentHandler (nullptr);
		handler->release ();
		plugins.clear ();
		ASSERT_TRUE (MainThreadHere::runUntil ([] { return platform::waitUntilIdle (0ms); }));
		ScriptedRack::instance ().reset ();
		ScriptedRack::instance ().install (ScriptedRack::Delivery::immediately);
		ScriptedRack::instance ().setFactoryPresets ({"First", "Second"});
	}
}

TEST_F (BridgeTest, ASaveOnAnAutosaveThreadTellsTheHostNothing)
{
	// No run loop lent: the rack's edit waits for the host's next call on
	// its UI thread (the one it initialized the plug-in on). A save on an
	// autosave thread is none (Ardour 7's, where a handler may then call
	// setActive); the UI thread's next save is.
	host::Plugin& plugin = make ("Ostrel");
	auto* handler = new host::ComponentHandler;
	plugin.controller ()->setComponentHandler (handler);
	auto unit = this->unit ();
	ASSERT_TRUE (unit);
	callThatMayCallBack (plugin);
	const size_t before = handler->edits ().size ();
	unit->emitAutomation ({platform::AUParameterAutomationEvent {0, 3, 40.f, 999, 0}});
	ASSERT_TRUE (idle ());
	std::thread autosave ([&] { save (plugin); });
	autosave.join ();
	EXPECT_EQ (handler->edits ().size (), before) << "told on the autosave thread";
	callThatMayCallBack (plugin);
	EXPECT_EQ (handler->gestures ().size (), 3u);
	for (const host::Edit& edit : handler->edits ())
		EXPECT_EQ (edit.thread, std::this_thread::get_id ());
	plugin.controller ()->setComponentHandler (nullptr);
	handler->release ();
}

TEST_F (BridgeTest, AProjectWhoseUnitsNeverComeWaitsAboutOnce)
{
	// Instances opened as Ardour opens a project (initialize, scan, restore,
	// read), their units never coming: the waits of all of them share one
	// budget, and nothing of the restores is lost.
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
	const auto restored = savedState (37);
	const auto start = std::chrono::steady_clock::now ();
	for (int i = 0; i < 8; ++i)
	{
		host::Plugin& plugin = make ("Ostrel");
		plugin.controller ()->getParameterCount ();
		ASSERT_EQ (restore (plugin, restored), kResultOk);
		plugin.controller ()->getParamNormalized (1);
	}
	const auto took = std::chrono::steady_clock::now () - start;
	EXPECT_LT (took, 2500ms) << "every instance waited in turn";
	for (const auto& plugin : plugins)
		EXPECT_EQ (save (*plugin), restored);
	ScriptedRack::instance ().release ();
}

TEST_F (BridgeTest, ARestoreNestedInAMainQueueTaskDuringAWaitDoesNotHoldIt)
{
	// While one instance's restore waits on the main thread for a unit that
	// comes through the main queue, a task there restores another: that
	// restore cannot turn the loop, so it does not wait, and the outer
	// instance's unit still comes within its wait.
	testing_support::UnitArrival throughMainQueue ("main:100");
	MainThreadHere mainThread;
	host::Plugin& outer = make ("Ostrel");
	host::Plugin& nested = make ("Ostrel");
	std::chrono::steady_clock::duration nestedTook {};
	platform::dispatch_async (platform::dispatch_get_main_queue (), [&] {
		const auto start = std::chrono::steady_clock::now ();
		EXPECT_EQ (restore (nested, savedState (12)), kResultOk);
		nestedTook = std::chrono::steady_clock::now () - start;
	});
	ASSERT_EQ (restore (outer, savedState (37)), kResultOk);
	EXPECT_LT (nestedTook, 90ms) << "the nested restore waited where nothing could come";
	EXPECT_NEAR (outer.controller ()->getParamNormalized (1), 0.37, 1e-6) << "the first read after the outer restore";
	ASSERT_TRUE (MainThreadHere::runUntil ([&] { return std::abs (nested.controller ()->getParamNormalized (1) - 0.12) < 1e-6; }));
	EXPECT_EQ (save (nested), savedState (12));
}

TEST_F (BridgeTest, NoNoticeFromInsideSetActiveWhichArdourWouldReenter)
{
	// Ardour 7 answers kLatencyChanged by deactivating and activating the
	// plug-in inside restartComponent.
	struct Reactivating : host::ComponentHandler
	{
		IComponent* component = nullptr;
		std::atomic<bool> inSetActive {false};
		std::atomic<int> calledInsideSetActive {0};
		tresult PLUGIN_API restartComponent (int32 flags) override
		{
			host::ComponentHandler::restartComponent (flags);
			if (inSetActive)
				++calledInsideSetActive;
			if (flags & kLatencyChanged)
			{
				component->setActive (false);
				component->setActive (true);
			}
			return kResultOk;
		}
	};
	host::Plugin& plugin = make ("Ostrel FX");
	auto unit = this->unit ();
	ASSERT_TRUE (unit);
	unit->reportedLatency = 0.01;
	auto* handler = new Reactivating;
	handler->component = plugin.component ();
	plugin.controller ()->setComponentHandler (handler);
	setup (plugin, 48000, 256);
	handler->inSetActive = true;
	ASSERT_EQ (plugin.component ()->setActive (true), kResultOk);
	handler->inSetActive = false;
	EXPECT_EQ (plugin.processor ()->getLatencySamples (), 480u);
	EXPECT_EQ (restarts (*handler, kLatencyChanged), 0u);
	callThatMayCallBack (plugin);
	EXPECT_EQ (restarts (*handler, kLatencyChanged), 1u);
	EXPECT_EQ (handler->calledInsideSetActive.load (), 0);
	EXPECT_TRUE (unit->renderResourcesAllocated ()) << "active again after the host's re-activation";
	plugin.component ()->setActive (false);
	EXPECT_FALSE (unit->renderResourcesAllocated ());
	plugin.controller ()->setComponentHandler (nullptr);
	handler->release ();
}

TEST_F (BridgeTest, ALatencyChangeAloneReachesAHostThatRunsTheMainThread)
{
	MainThreadHere mainThread;
	host::Plugin& plugin = make ("Ostrel FX");
	auto* handler = new host::ComponentHandler;
	plugin.controller ()->setComponentHandler (handler);
	ASSERT_TRUE (MainThreadHere::runUntil ([] { return ScriptedRack::instance ().lastUnit () != nullptr; }));
	setup (plugin, 44100, 256);
	ASSERT_EQ (plugin.component ()->setActive (true), kResultOk);
	auto unit = ScriptedRack::instance ().lastUnit ();
	std::thread ([&] { unit->announceLatency (0.01); }).join ();
	EXPECT_TRUE (MainThreadHere::runUntil ([&] { return restarts (*handler, kLatencyChanged) == 1; }))
	    << "told on the main thread, with no other call of the host's";
	plugin.component ()->setActive (false);
	plugin.controller ()->setComponentHandler (nullptr);
	handler->release ();
}

TEST_F (BridgeTest, AProgramChosenOnTheAudioThreadAllocatesNothingAndReachesTheRack)
{
	ScriptedRack::instance ().setFactoryPresets ({"First", "Second", "Third"});
	host::Plugin& plugin = make ("Ostrel");
	ASSERT_EQ (plugin.controller ()->getParameterCount (), tavok::kParameterCount + 1);
	auto unit = activate (plugin, 48000, 64);
	ASSERT_TRUE (unit);
	// Ardour 7 turns a MIDI program change into setParamNormalized on its
	// process thread, between process calls.
	size_t allocations = 0;
	tresult result = kResultFalse;
	std::thread audio ([&] {
		host::ProcessBuffers buffers (plugin.component (), 64);
		plugin.processor ()->process (buffers.data (64));
		AllocationCounter counter;
		result = plugin.controller ()->setParamNormalized (kProgramParameterId, 1.0);
		allocations = counter.count ();
	});
	audio.join ();
	EXPECT_EQ (result, kResultOk);
	if (AllocationCounter::available ())
		EXPECT_EQ (allocations, 0u);
	ASSERT_TRUE (idle ());
	for (int i = 0; i < 200 && callsStartingWith (*unit, "setCurrentPreset 30") == 0; ++i)
		std::this_thread::sleep_for (5ms);
	EXPECT_EQ (callsStartingWith (*unit, "setCurrentPreset 30"), 1u) << "applied on the main queue";
	EXPECT_EQ (plugin.controller ()->getParamNormalized (kProgramParameterId), 1.0);
	plugin.component ()->setActive (false);
}

TEST_F (BridgeTest, AnExtensionsLateValuesReachTheHostAsValuesAndNoOlderEchoReachesTheRack)
{
	// Out of process, a state's or preset's values reach the unit's tree in
	// the host's process a moment after the call that set them.
	ScriptedRack::instance ().setFactoryPresets ({"First", "Second"});
	ScriptedRack::instance ().valuesLagMilliseconds = 50;
	host::Plugin& plugin = make ("Ostrel");
	auto* handler = new host::ComponentHandler;
	plugin.controller ()->setComponentHandler (handler);
	ASSERT_EQ (plugin.controller ()->getParameterCount (), tavok::kParameterCount + 1);
	auto unit = activate (plugin, 48000, 64);
	ASSERT_TRUE (unit);
	host::ProcessBuffers buffers (plugin.component (), 64);
	struct Step
	{
		const char* name;
		std::function<void ()> act;
		float rackHolds;
	};
	const Step steps[] = {
	    {"a restore", [&] { ASSERT_EQ (restore (plugin, savedState (37)), kResultOk); }, 37.f},
	    {"a chosen program", [&] { ASSERT_EQ (plugin.controller ()->setParamNormalized (kProgramParameterId, 1.0), kResultOk); }, 20.f},
	};
	for (const Step& step : steps)
	{
		SCOPED_TRACE (step.name);
		handler->clear ();
		step.act ();
		// The host reads at once, before the tree has the new values, and sends back what it read.
		const double read = plugin.controller ()->getParamNormalized (1);
		unit->parameters.clear ();
		buffers.inputChanges ().add (1, 0, read);
		plugin.processor ()->process (buffers.data (64));
		buffers.advance ();
		EXPECT_EQ (unit->parameters.size (), 0u) << "the older value sent back never reaches the rack";
		for (int i = 0; i < 400 && unit->lateValuesPending.load () > 0; ++i)
			std::this_thread::sleep_for (5ms);
		ASSERT_TRUE (idle ());
		EXPECT_FLOAT_EQ (unit->parameterTree ()->parameterWithAddress (1)->value (), step.rackHolds);
		EXPECT_NEAR (plugin.controller ()->getParamNormalized (1), step.rackHolds / 100.0, 1e-6) << "the controller follows";
		callThatMayCallBack (plugin);
		EXPECT_GE (restarts (*handler, kParamValuesChanged), 1u) << "the host is told to read again";
		EXPECT_TRUE (handler->gestures ().empty ()) << "never as the user's edits";
	}
	plugin.component ()->setActive (false);
	plugin.controller ()->setComponentHandler (nullptr);
	handler->release ();
}

TEST_F (BridgeTest, WhatTheRackReportedBeforeARestoreNeverOverwritesIt)
{
	// The rack reports a value (its view turned a knob) just before the host
	// restores a project; the report reaches the controller through the main
	// queue only after the restore: the restored value stays.
	host::Plugin& plugin = make ("Ostrel");
	auto rack = unit ();
	ASSERT_TRUE (rack);
	MainThreadHere mainThread;
	rack->parameterTree ()->parameterWithAddress (1)->setValue (80.f, platform::AUParameterAutomationEventTypeValue);
	ASSERT_EQ (restore (plugin, savedState (37)), kResultOk);
	MainThreadHere::runUntil ([] { return false; }, std::chrono::milliseconds (200));
	EXPECT_NEAR (plugin.controller ()->getParamNormalized (1), 0.37, 1e-6);
	EXPECT_FLOAT_EQ (rack->parameterTree ()->parameterWithAddress (1)->value (), 37.f);
}

TEST_F (BridgeTest, AProgramChosenOnTheAudioThreadBeforeTheFirstScanWaitsForNothing)
{
	// The host's process thread chooses a program before anyone has read
	// the parameters; the main queue applies it, on the host's UI thread
	// lending its loop or on the platform's own, while the unit is due
	// through that same queue 300 ms after it was asked for. The task cannot
	// see the unit come, so it does not wait: the queue runs on, and the
	// unit comes when due.
	ScriptedRack::instance ().setFactoryPresets ({"First", "Second", "Third"});
	for (const bool lent : {false, true})
	{
		SCOPED_TRACE (lent ? "a lent loop" : "no loop lent");
		testing_support::UnitArrival throughMainQueue ("main:300");
		std::optional<MainThreadHere> mainThread;
		if (lent)
			mainThread.emplace ();
		host::Plugin& plugin = make ("Ostrel");
		setup (plugin, 48000, 64);
		std::thread audio ([&] {
			host::ProcessBuffers buffers (plugin.component (), 64);
			plugin.processor ()->process (buffers.data (64));
			EXPECT_EQ (plugin.controller ()->setParamNormalized (kProgramParameterId, 1.0), kResultOk);
		});
		audio.join ();
		// Queued after the program's task: it runs once that task has ended.
		const auto start = std::chrono::steady_clock::now ();
		std::atomic<bool> after {false};
		platform::dispatch_async (platform::dispatch_get_main_queue (), [&] { after = true; });
		ASSERT_TRUE (MainThreadHere::runUntil ([&] { return after.load (); }));
		EXPECT_LT (std::chrono::steady_clock::now () - start, 250ms) << "the program's task waited for a unit it could not see";
		ASSERT_TRUE (MainThreadHere::runUntil ([&] { return testing_support::ScriptedRack::instance ().units ().size () == (lent ? 2u : 1u); }));
		mainThread.reset ();
		ASSERT_TRUE (idle ());
	}
}

TEST_F (BridgeTest, OnlyTheUnitThatEndedIsTakenOut)
{
	// The unit's extension ends; the host renders (the render fails), the
	// system says so twice, and the successor comes before the host's next
	// control call. That call (which takes the failed render in), the second
	// notice and anything else said of the first unit leave the successor
	// alone: it renders, and nothing more went away.
	host::Plugin* plugin = nullptr;
	{
		testing_support::UnitEnds ends ("50");
		testing_support::TestSetting notice ("OSTREL_TEST_UNIT_END_NOTICE", "200x2");
		plugin = &make ("Ostrel");
	}
	auto first = activate (*plugin, 48000, 64);
	ASSERT_TRUE (first);
	for (int i = 0; i < 400 && testing_support::countStartingWith (log.messages (), "audio-unit extension of ") == 0; ++i)
		std::this_thread::sleep_for (5ms);
	host::ProcessBuffers buffers (plugin->component (), 64);
	plugin->processor ()->process (buffers.data (64));
	buffers.advance ();
	EXPECT_EQ (buffers.channel (kOutput, 0, 0)[0], 0.f) << "the render failed: silence";
	ASSERT_TRUE (ScriptedRack::instance ().waitForUnits (2)) << "the notice brought a successor";
	ASSERT_TRUE (idle ());
	std::this_thread::sleep_for (100ms); // the second notice
	callThatMayCallBack (*plugin);
	plugin->processor ()->process (buffers.data (64));
	EXPECT_FLOAT_EQ (buffers.channel (kOutput, 0, 0)[0], 0.01f) << "the successor renders";
	EXPECT_EQ (log.count (tavok::logline::kUnitWentAway), 1u);
	EXPECT_EQ (ScriptedRack::instance ().units ().size (), 2u) << "no third unit asked for";
	plugin->component ()->setActive (false);
}

TEST_F (BridgeTest, TheTracksNameReachesEveryUnit)
{
	// The host names the track before the unit has come, renames it once it
	// is here, and the unit goes away: each unit has the name (as
	// contextName), on the main queue.
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
	host::Plugin* plugin = nullptr;
	{
		testing_support::UnitEnds ends ("200");
		plugin = &make ("Ostrel");
	}
	FUnknownPtr<Vst::ChannelContext::IInfoListener> listener (plugin->controller ());
	ASSERT_TRUE (listener);
	EXPECT_EQ (listener->setChannelContextInfos (nullptr), kInvalidArgument);
	host::AttributeList context;
	EXPECT_EQ (listener->setChannelContextInfos (&context), kResultFalse) << "no name in it";
	context.setText (Vst::ChannelContext::kChannelNameKey, "Lead \u00e9 synth");
	ASSERT_EQ (listener->setChannelContextInfos (&context), kResultTrue);
	ScriptedRack::instance ().release ();
	auto first = unit ();
	ASSERT_TRUE (first);
	ASSERT_TRUE (idle ());
	EXPECT_EQ (first->contextName (), "Lead \u00e9 synth") << "a unit that came later";
	context.setText (Vst::ChannelContext::kChannelNameKey, "Bass");
	ASSERT_EQ (listener->setChannelContextInfos (&context), kResultTrue);
	ASSERT_TRUE (idle ());
	EXPECT_EQ (first->contextName (), "Bass") << "renamed";
	ASSERT_TRUE (ScriptedRack::instance ().waitForUnits (2)) << "the first unit ended; another came";
	ASSERT_TRUE (idle ());
	EXPECT_EQ (ScriptedRack::instance ().lastUnit ()->contextName (), "Bass") << "the unit that came back";
}
