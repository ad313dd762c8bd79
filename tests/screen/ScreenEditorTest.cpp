// The editor on an X server (Xvfb under ctest), opened by the host library
// as a Linux host opens it: a window of the host's, the view embedded in it,
// the host's run loop driving the plug-in's main-thread work.
#include "support/Bundle.h"
#include "support/ScriptedAudioUnit.h"
#include "support/X11Probe.h"

#include "host/ComponentHandler.h"
#include "host/EditorWindow.h"
#include "host/MemoryStream.h"
#include "host/RunLoop.h"

#include "OstrelPlatform/dispatch/dispatch.h"
#include "OstrelPlatform/LogCapture.h"
#include "OstrelPlatform/Runtime.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

using namespace Steinberg;
using namespace std::chrono_literals;
using testing_support::ScriptedRack;
using testing_support::WindowBox;

namespace {

// The reference rack's bar below its knobs.
constexpr int kBarHeight = 28;

class ScreenTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		ASSERT_TRUE (probe.ok ()) << "no X display: these tests run under Xvfb (tests/scripts/with-xvfb.sh)";
	}

	bool runUntil (const std::function<bool ()>& done, std::chrono::milliseconds limit = 10s)
	{
		return loop.runUntil (done, limit);
	}

	/** Pumps the UI thread until the platform has no work left. */
	bool settle ()
	{
		return runUntil ([] { return platform::waitUntilIdle (0ms); });
	}

	std::unique_ptr<host::Plugin> open (const char* name)
	{
		auto plugin = std::make_unique<host::Plugin> (*module, module->findClass (name));
		plugin->initialize ();
		return plugin;
	}

	/** The one window shown in `window` once `accept` takes it; 0 when none did in time. */
	uint32_t soleChild (uint32_t window, const std::function<bool (uint32_t)>& accept = [] (uint32_t) { return true; })
	{
		uint32_t shown = 0;
		runUntil ([&] {
			const auto children = probe.mappedChildren (window);
			shown = children.size () == 1 && accept (children[0]) ? children[0] : 0;
			return shown != 0;
		});
		return shown;
	}

	/** The one view window shown in `window`, once it fills it; 0 otherwise. */
	uint32_t filledBy (uint32_t window, const ViewRect& size)
	{
		return soleChild (window, [&] (uint32_t shown) {
			return probe.box (shown) == WindowBox {0, 0, size.getWidth (), size.getHeight (), true};
		});
	}

	/** X errors the platform logged (and survived). */
	size_t xErrors () const
	{
		size_t count = 0;
		for (const std::string& message : log.messages ())
			count += message.rfind ("X11: error", 0) == 0;
		return count;
	}

	void screenshot (uint32_t window, const char* name)
	{
		const std::string path = std::string (OSTREL_SCREENSHOT_DIR) + "/" + name + ".png";
		EXPECT_TRUE (probe.screenshot (window, path)) << path;
	}

	platform::LogCapture log;
	host::RunLoop loop; // this thread is the UI thread
	testing_support::X11Probe probe;
	std::unique_ptr<host::Module> module = testing_support::loadBundle ();
};

/** With the scripted rack, whose units (and view controllers) come when the test says. */
class ScriptedScreenTest : public ScreenTest
{
protected:
	void SetUp () override
	{
		ScreenTest::SetUp ();
		ScriptedRack::instance ().reset ();
		ScriptedRack::instance ().install (ScriptedRack::Delivery::held);
	}
	void TearDown () override
	{
		ScriptedRack::instance ().release ();
		EXPECT_TRUE (settle ());
		ScriptedRack::instance ().reset ();
	}
};

/** With the reference rack from the bundle. */
class RackScreenTest : public ScreenTest
{
protected:
	void SetUp () override
	{
		ScreenTest::SetUp ();
		if (ScriptedRack::instance ().installed ())
			GTEST_SKIP () << "a scripted rack is registered in this process; run this test alone (ctest does)";
	}
};

TEST_F (ScriptedScreenTest, SpinnerIsCentredAndAnimatesUntilTheRackViewReplacesIt)
{
	auto plugin = open ("Ostrel");
	host::EditorWindow window (plugin->controller (), loop, "spinner");
	ASSERT_EQ (window.size ().getWidth (), 1024);
	const uint32_t spinner = soleChild (window.windowID ());
	ASSERT_NE (spinner, 0u);
	EXPECT_EQ (probe.box (spinner), (WindowBox {496, 304, 32, 32, true}));

	const std::vector<uint8_t> first = probe.pixels (spinner);
	EXPECT_TRUE (runUntil ([&] { return probe.pixels (spinner) != first; }, 2s)) << "the spinner animates";
	screenshot (window.windowID (), "spinner");

	ScriptedRack::instance ().release ();
	const uint32_t rackView = filledBy (window.windowID (), window.size ());
	EXPECT_NE (rackView, 0u) << "the rack's view fills the window";
	EXPECT_NE (rackView, spinner);
	EXPECT_FALSE (probe.box (spinner).mapped) << "the spinner is gone";
}

TEST_F (ScriptedScreenTest, MainQueueRunsOnTheUIThreadWhileAnEditorIsOpenInOrder)
{
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::immediately);
	auto plugin = open ("Ostrel");
	ASSERT_TRUE (settle ());

	std::mutex mutex;
	std::vector<std::pair<int, std::thread::id>> ran;
	std::atomic<int> posted {0};
	std::atomic<bool> stop {false};
	std::thread poster ([&] {
		while (!stop)
		{
			const int n = posted++;
			platform::dispatch_async (platform::dispatch_get_main_queue (), [&, n] {
				std::lock_guard<std::mutex> lock (mutex);
				ran.emplace_back (n, std::this_thread::get_id ());
			});
			std::this_thread::sleep_for (200us);
		}
	});
	// Editors open and close while tasks keep coming: the queue changes hands each time.
	for (int round = 0; round < 4; ++round)
	{
		{
			host::EditorWindow window (plugin->controller (), loop, "queue");
			loop.runFor (150ms);
		}
		std::this_thread::sleep_for (100ms); // no editor: nobody pumps this thread
	}
	stop = true;
	poster.join ();
	ASSERT_TRUE (settle ());

	std::lock_guard<std::mutex> lock (mutex);
	ASSERT_EQ (ran.size (), size_t (posted.load ())) << "no task lost";
	size_t onUiThread = 0;
	for (size_t i = 0; i < ran.size (); ++i)
	{
		ASSERT_EQ (ran[i].first, int (i)) << "tasks keep their order";
		onUiThread += ran[i].second == loop.uiThread ();
	}
	EXPECT_GT (onUiThread, 0u);
	EXPECT_LT (onUiThread, ran.size ()) << "without an editor the platform's own thread runs the queue";
	EXPECT_EQ (loop.eventHandlerCount (), 0u);
	EXPECT_EQ (loop.timerCount (), 0u);
	EXPECT_EQ (loop.offThreadCalls (), 0);
}

TEST_F (ScriptedScreenTest, HostRunLoopWithTimersOnlyStillRunsTheQueueOnTheUIThread)
{
	loop.refuseFileDescriptors (true);
	auto plugin = open ("Ostrel");
	host::EditorWindow window (plugin->controller (), loop, "timers only");
	std::atomic<int> ran {0};
	std::thread::id where;
	platform::dispatch_async (platform::dispatch_get_main_queue (), [&] {
		where = std::this_thread::get_id ();
		++ran;
	});
	ASSERT_TRUE (runUntil ([&] { return ran == 1; }));
	EXPECT_EQ (where, loop.uiThread ());
	ScriptedRack::instance ().release ();
	EXPECT_NE (filledBy (window.windowID (), window.size ()), 0u) << "window events and deliveries come through too";
	window.close ();
	EXPECT_EQ (loop.timerCount (), 0u);
}

TEST_F (ScriptedScreenTest, WithoutAHostRunLoopThePlatformsThreadRunsTheEditor)
{
	loop.hideFromViews (true);
	auto plugin = open ("Ostrel");
	host::EditorWindow window (plugin->controller (), loop, "no run loop");
	const uint32_t spinner = soleChild (window.windowID ());
	ASSERT_NE (spinner, 0u);
	const std::vector<uint8_t> first = probe.pixels (spinner);
	EXPECT_TRUE (runUntil ([&] { return probe.pixels (spinner) != first; }, 2s)) << "the spinner animates";

	std::atomic<bool> ran {false};
	std::thread::id where;
	platform::dispatch_async (platform::dispatch_get_main_queue (), [&] {
		where = std::this_thread::get_id ();
		ran = true;
	});
	ASSERT_TRUE (runUntil ([&] { return ran.load (); }));
	EXPECT_NE (where, loop.uiThread ());
	ScriptedRack::instance ().release ();
	EXPECT_NE (filledBy (window.windowID (), window.size ()), 0u);
	EXPECT_EQ (loop.eventHandlerCount () + loop.timerCount (), 0u);
}

TEST_F (ScriptedScreenTest, HostWindowDestroyedRightAfterRemovedOrBeforeIt)
{
	auto plugin = open ("Ostrel");
	{
		host::EditorWindow window (plugin->controller (), loop, "short-lived");
		ASSERT_TRUE (runUntil ([&] { return probe.mappedChildren (window.windowID ()).size () == 1; }));
		window.close (); // removed, then the window is destroyed at once
	}
	ScriptedRack::instance ().release ();
	ASSERT_TRUE (settle ());
	loop.runFor (100ms);
	EXPECT_EQ (xErrors (), 0u) << "our windows left the host's window in removed";

	// A host that destroys its window while the editor is still attached.
	{
		host::EditorWindow window (plugin->controller (), loop, "rude");
		ASSERT_NE (filledBy (window.windowID (), window.size ()), 0u);
		probe.destroy (window.windowID ());
		// Before the plug-in has heard of it: its windows are gone and a resize touches them.
		ViewRect size (0, 0, 900, 700);
		EXPECT_EQ (window.plugView ()->onSize (&size), kResultOk);
		loop.runFor (200ms);
		EXPECT_GT (xErrors (), 0u) << "the X errors are logged, and the process lives on";
		window.close ();
	}
	loop.runFor (100ms);

	host::EditorWindow again (plugin->controller (), loop, "again");
	EXPECT_NE (filledBy (again.windowID (), again.size ()), 0u) << "the rack's view shows in a new window";
}

TEST_F (RackScreenTest, RackViewFillsTheWindowAndFollowsItsSize)
{
	auto plugin = open ("Ostrel");
	ASSERT_TRUE (platform::waitUntilIdle (10s));
	host::EditorWindow window (plugin->controller (), loop, "rack");
	const uint32_t rackView = filledBy (window.windowID (), window.size ());
	ASSERT_NE (rackView, 0u);
	// 32 knobs, then the bar's button.
	ASSERT_TRUE (runUntil ([&] { return probe.mappedChildren (rackView).size () == 33; }));
	const auto knobs = probe.mappedChildren (rackView);
	const int cellWidth = window.size ().getWidth () / 8, cellHeight = (window.size ().getHeight () - kBarHeight) / 4;
	EXPECT_EQ (cellHeight, 100) << "knobs of 100 by 100 at first";
	EXPECT_EQ (probe.box (knobs[9]), (WindowBox {cellWidth, cellHeight, cellWidth, cellHeight, true}));
	settle ();
	loop.runFor (100ms);
	screenshot (window.windowID (), "rack-view");

	window.resize (1000, 600);
	ASSERT_TRUE (runUntil ([&] { return probe.box (rackView) == WindowBox {0, 0, 1000, 600, true}; }));
	EXPECT_TRUE (runUntil ([&] { return probe.box (knobs[9]) == WindowBox {125, 143, 125, 143, true}; }))
	    << "the knobs scale as a grid";
	EXPECT_EQ (window.size ().getWidth (), 1000);

	// A drag: many sizes in a row, the host's view told of each as it comes.
	for (int step = 1; step <= 12; ++step)
	{
		window.resize (1000 - 20 * step, 600 + 10 * step);
		loop.runOnce (std::chrono::milliseconds (step % 3));
	}
	EXPECT_TRUE (runUntil ([&] { return window.size ().getWidth () == 760; }));
	loop.runFor (200ms);
	EXPECT_EQ (probe.box (rackView), (WindowBox {0, 0, 760, 720, true})) << "the rack's view still fills the window";

	// Below the editor's minimum the size is refused and the window goes back.
	window.resize (300, 150);
	loop.runFor (200ms);
	EXPECT_EQ (window.size ().getWidth (), 760);
	EXPECT_EQ (probe.box (rackView), (WindowBox {0, 0, 760, 720, true}));
	EXPECT_TRUE (window.resizeRequests ().empty ()) << "the editor never asks the host to resize";
}

TEST_F (RackScreenTest, DraggingAKnobReachesTheHostAsEditsOnTheUIThread)
{
	auto plugin = open ("Ostrel");
	auto* handler = new host::ComponentHandler;
	plugin->controller ()->setComponentHandler (handler);
	ASSERT_TRUE (platform::waitUntilIdle (10s));
	constexpr Vst::ParamID kResonance = 4; // at 20 of 100
	std::vector<host::Edit> edits;
	{
		host::EditorWindow window (plugin->controller (), loop, "drag");
		const uint32_t rackView = filledBy (window.windowID (), window.size ());
		ASSERT_NE (rackView, 0u);
		ASSERT_TRUE (runUntil ([&] { return probe.mappedChildren (rackView).size () == 33; }));
		const uint32_t knob = probe.mappedChildren (rackView)[kResonance - 1];
		loop.runFor (100ms);
		const auto before = probe.pixels (knob);
		const WindowBox box = probe.box (knob);
		host::MemoryStream saved;
		ASSERT_EQ (plugin->component ()->getState (&saved), kResultOk);

		// 200 pixels of drag are the whole range: 40 up adds 20.
		std::thread user ([&] { probe.drag (knob, box.width / 2, box.height / 2, box.width / 2, box.height / 2 - 40); });
		const bool arrived = runUntil ([&] {
			const auto edits = handler->gestures ();
			return !edits.empty () && edits.back ().kind == host::Edit::end &&
			       std::abs (plugin->controller ()->getParamNormalized (kResonance) - 0.4) < 1e-3;
		});
		user.join ();
		EXPECT_TRUE (arrived);
		EXPECT_TRUE (runUntil ([&] { return probe.pixels (knob) != before; }, 2s)) << "the knob shows its new value";

		edits = handler->gestures ();
		for (const host::Edit& edit : handler->edits ())
			EXPECT_EQ (edit.thread, loop.uiThread ()) << "the host hears of the rack's values on its UI thread";

		saved.rewind ();
		ASSERT_EQ (plugin->component ()->setState (&saved), kResultOk);
		EXPECT_TRUE (runUntil ([&] { return probe.pixels (knob) == before; }, 2s))
		    << "the knob shows the restored value";
	}
	ASSERT_GE (edits.size (), 3u);
	double last = 0.2; // where the rack's resonance starts
	for (size_t i = 0; i < edits.size (); ++i)
	{
		EXPECT_EQ (edits[i].thread, loop.uiThread ()) << "edit " << i << " comes on the host's UI thread";
		EXPECT_EQ (edits[i].id, kResonance);
		constexpr std::array<host::Edit::Kind, 3> kGesture {host::Edit::begin, host::Edit::perform, host::Edit::end};
		EXPECT_EQ (edits[i].kind, kGesture[i % 3]);
		if (edits[i].kind == host::Edit::perform)
		{
			EXPECT_GE (edits[i].value, last);
			last = edits[i].value;
		}
	}
	EXPECT_NEAR (last, 0.4, 1e-3);
	plugin->controller ()->setComponentHandler (nullptr);
	handler->release ();
}

TEST_F (RackScreenTest, ClosingAndReopeningTheEditor)
{
	auto plugin = open ("Ostrel FX");
	ASSERT_TRUE (platform::waitUntilIdle (10s));
	for (int round = 0; round < 3; ++round)
	{
		host::EditorWindow window (plugin->controller (), loop, "reopen");
		EXPECT_NE (filledBy (window.windowID (), window.size ()), 0u) << "round " << round;
		window.close ();
		EXPECT_EQ (loop.eventHandlerCount (), 0u) << "the run loop is given back on removed";
		EXPECT_EQ (loop.timerCount (), 0u);
	}
	plugin.reset (); // the rack's view goes with its 33 windows
	ASSERT_TRUE (settle ());
	loop.runFor (100ms);
	EXPECT_EQ (xErrors (), 0u);
}

} // namespace

TEST_F (ScriptedScreenTest, OpeningResizingAndClosingKeepsOneSizeWhenTheRackArrives)
{
	// One instance's editor opened, resized and closed many times in a
	// shuffled order, with the rack's view arriving before the first open,
	// while an editor is open, or while none is: the size host and view
	// agree on stays put, and the rack's view fills the window.
	enum class Arrival { beforeFirstOpen, whileOpen, whileClosed };
	std::mt19937 random (2612);
	for (Arrival arrival : {Arrival::beforeFirstOpen, Arrival::whileOpen, Arrival::whileClosed})
	{
		SCOPED_TRACE (static_cast<int> (arrival));
		ScriptedRack::instance ().reset ();
		ScriptedRack::instance ().setDelivery (arrival == Arrival::beforeFirstOpen ? ScriptedRack::Delivery::immediately
		                                                                           : ScriptedRack::Delivery::held);
		auto plugin = open ("Ostrel");
		if (arrival == Arrival::beforeFirstOpen)
			ASSERT_TRUE (settle ());
		bool released = arrival == Arrival::beforeFirstOpen;
		for (int cycle = 0; cycle < 12; ++cycle)
		{
			SCOPED_TRACE (cycle);
			if (!released && arrival == Arrival::whileClosed && cycle == 3)
			{
				ScriptedRack::instance ().release ();
				released = true;
				ASSERT_TRUE (settle ());
			}
			// Some hosts size their window only after attaching the view.
			host::EditorWindow window (plugin->controller (), loop, "cycles",
			                           random () % 2 ? host::EditorWindow::Sizing::afterAttaching
			                                         : host::EditorWindow::Sizing::fromTheStart);
			ViewRect size;
			ASSERT_EQ (window.plugView ()->getSize (&size), kResultTrue);
			EXPECT_LE (size.getWidth (), 2000) << "the editor does not grow as it reopens";
			EXPECT_LE (size.getHeight (), 2000);
			if (!released && arrival == Arrival::whileOpen && cycle == 3)
			{
				ScriptedRack::instance ().release ();
				released = true;
			}
			const int resizes = static_cast<int> (random () % 3);
			for (int r = 0; r < resizes; ++r)
			{
				const int width = 600 + static_cast<int> (random () % 600);
				const int height = 300 + static_cast<int> (random () % 400);
				window.resize (width, height);
				// The host takes the size when its window system says it has it.
				ASSERT_TRUE (runUntil ([&] { return window.size ().getWidth () == width && window.size ().getHeight () == height; }));
			}
			// A held instantiation keeps the platform busy: pump a while instead.
			if (released)
				ASSERT_TRUE (settle ());
			else
				loop.runFor (50ms);
			ASSERT_EQ (window.plugView ()->getSize (&size), kResultTrue);
			EXPECT_EQ (size.getWidth (), window.size ().getWidth ()) << "the view's size is the window's";
			EXPECT_EQ (size.getHeight (), window.size ().getHeight ());
			if (released)
				EXPECT_NE (filledBy (window.windowID (), window.size ()), 0u) << "the rack's view fills the window";
			if (random () % 2)
				window.close ();
		}
	}
}

TEST_F (RackScreenTest, TheRacksViewKeepsTheEditorsSizeAcrossReopening)
{
	// The reference rack's view follows its window's growth (its autoresizing
	// mask): shown again in a window a host sizes after attaching, it must
	// not add that growth to the size it had.
	auto plugin = open ("Ostrel");
	ASSERT_TRUE (settle ());
	std::mt19937 random (27);
	ViewRect first;
	for (int cycle = 0; cycle < 8; ++cycle)
	{
		SCOPED_TRACE (cycle);
		host::EditorWindow window (plugin->controller (), loop, "reopen",
		                           cycle % 2 ? host::EditorWindow::Sizing::afterAttaching : host::EditorWindow::Sizing::fromTheStart);
		ViewRect size;
		ASSERT_EQ (window.plugView ()->getSize (&size), kResultTrue);
		if (cycle == 0)
			first = size;
		EXPECT_EQ (size.getWidth (), first.getWidth ()) << "the editor keeps its size as it reopens";
		EXPECT_EQ (size.getHeight (), first.getHeight ());
		EXPECT_NE (filledBy (window.windowID (), size), 0u) << "the rack's view fills the window";
		if (random () % 2)
		{
			// Resized and back, as a user might before closing.
			window.resize (size.getWidth () + 100, size.getHeight () + 50);
			ASSERT_TRUE (runUntil ([&] { return window.size ().getWidth () == size.getWidth () + 100; }));
			EXPECT_NE (filledBy (window.windowID (), window.size ()), 0u);
			window.resize (size.getWidth (), size.getHeight ());
			ASSERT_TRUE (runUntil ([&] { return window.size ().getWidth () == size.getWidth (); }));
		}
		ASSERT_TRUE (settle ());
	}
}

TEST_F (RackScreenTest, TheRacksViewIsTheHostWindowsSizeWhateverOrderTheHostSizesItIn)
{
	// Hosts tell the view its size before their window has grown (a JUCE
	// host attaches to a 1 x 1 window, calls onSize, then grows it), after,
	// or both, and windows grow in steps. Opened a hundred times in these
	// orders, the rack's view is the host window's real size each time, and
	// the editor reopens at the size it last had: nothing adds up.
	using Sizing = host::EditorWindow::Sizing;
	using Window = host::EditorWindow;
	auto grow = [&] (Window& window, int width, int height) {
		window.resize (width, height);
		ASSERT_TRUE (runUntil ([&] {
			const WindowBox box = probe.box (window.windowID ());
			return box.width == width && box.height == height;
		}, 3s));
	};
	int userWidth = 900, userHeight = 520;
	struct Order
	{
		const char* name;
		Sizing sizing;
		std::function<void (Window&, int width, int height)> then;
	};
	const Order orders[] {
	    {"made at its size", Sizing::fromTheStart, nullptr},
	    {"grown, then told", Sizing::afterAttaching, nullptr},
	    {"told, then grown", Sizing::toldBeforeGrowing, nullptr},
	    {"told, grown, told again", Sizing::unsized,
	     [&] (Window& window, int width, int height) {
		     window.tellView (width, height);
		     grow (window, width, height);
		     window.tellView (width, height);
	     }},
	    {"grown in steps, told of each", Sizing::unsized,
	     [&] (Window& window, int width, int height) {
		     grow (window, 600, 300);
		     grow (window, 700, 380);
		     grow (window, width, height);
	     }},
	    {"told, then grown in steps", Sizing::unsized,
	     [&] (Window& window, int width, int height) {
		     window.tellView (width, height);
		     loop.runFor (5ms);
		     grow (window, 560, 260);
		     grow (window, width, height);
	     }},
	    {"told, grown, then resized by the user", Sizing::toldBeforeGrowing,
	     [&] (Window& window, int, int) {
		     // Two sizes in turn: the next opening starts from this one.
		     grow (window, userWidth, userHeight);
		     userWidth = userWidth == 900 ? 760 : 900;
		     userHeight = userHeight == 520 ? 440 : 520;
	     }},
	};
	auto plugin = open ("Ostrel");
	ASSERT_TRUE (settle ());
	WindowBox last;
	for (int cycle = 0; cycle < 100; ++cycle)
	{
		const Order& order = orders[cycle % std::size (orders)];
		SCOPED_TRACE (testing::Message () << "cycle " << cycle << ": " << order.name);
		Window window (plugin->controller (), loop, "orders", order.sizing);
		const ViewRect opened = window.size ();
		if (cycle > 0)
		{
			EXPECT_EQ (opened.getWidth (), last.width) << "the editor reopens at the size it had";
			EXPECT_EQ (opened.getHeight (), last.height);
		}
		if (order.then)
			order.then (window, opened.getWidth (), opened.getHeight ());
		// The rack's view, the one window shown in the host's, is its size.
		WindowBox host, rack;
		const bool filled = runUntil ([&] {
			host = probe.box (window.windowID ());
			const auto shown = probe.mappedChildren (window.windowID ());
			rack = shown.size () == 1 ? probe.box (shown[0]) : WindowBox {};
			return host.width > 1 && rack == WindowBox {0, 0, host.width, host.height, true};
		}, 3s);
		ASSERT_TRUE (filled) << "the host's window is " << host << ", the rack's view " << rack;
		ViewRect size;
		ASSERT_EQ (window.plugView ()->getSize (&size), kResultTrue);
		EXPECT_EQ (size.getWidth (), host.width) << "getSize is the window's size";
		EXPECT_EQ (size.getHeight (), host.height);
		ASSERT_TRUE (settle ());
		last = host;
		window.close ();
	}
}

TEST_F (RackScreenTest, AHundredOpeningsLeaveNoWindowBehind)
{
	// Closed as hosts close it, or with the host's window destroyed before
	// the plug-in hears of it, 100 times: the server's windows stay as many.
	auto plugin = open ("Ostrel");
	ASSERT_TRUE (settle ());
	{
		host::EditorWindow first (plugin->controller (), loop, "first");
		ASSERT_NE (filledBy (first.windowID (), first.size ()), 0u);
	}
	ASSERT_TRUE (settle ());
	loop.runFor (100ms);
	const size_t before = probe.windowCount ();
	for (int cycle = 0; cycle < 100; ++cycle)
	{
		SCOPED_TRACE (cycle);
		host::EditorWindow window (plugin->controller (), loop, "cycle");
		ASSERT_NE (filledBy (window.windowID (), window.size ()), 0u);
		if (cycle % 4 == 1)
		{
			// Our windows go with the host's; the next opening makes them anew.
			probe.destroy (window.windowID ());
			loop.runFor (20ms);
		}
		window.close ();
		loop.runFor (10ms);
	}
	ASSERT_TRUE (settle ());
	loop.runFor (200ms);
	EXPECT_EQ (probe.windowCount (), before);
}

TEST_F (ScriptedScreenTest, TheRacksPreferredSizeIsAskedOfTheHost)
{
	// The rack's view controller prefers another size (its content changed),
	// from whatever thread the rack changes it on: the editor asks the host on
	// its UI thread, and the host's window and the rack's view take the size.
	struct Case
	{
		const char* name;
		bool hostRunLoop;       // the host lends its run loop to the plug-in
		platform::CGSize asked; // by the rack
		int width, height;      // the window's afterwards
	};
	const Case cases[] {
	    {"a larger size", true, {900, 560}, 900, 560},
	    {"below the editor's minimum: the minimum", true, {300, 150}, 500, 200},
	    {"no host run loop: no request off the host's UI thread", false, {900, 560}, 812, 500},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		ScriptedRack::instance ().reset ();
		ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::immediately);
		loop.hideFromViews (!c.hostRunLoop);
		auto plugin = open ("Ostrel");
		ASSERT_TRUE (settle ());
		host::EditorWindow window (plugin->controller (), loop, "preferred size");
		ASSERT_NE (filledBy (window.windowID (), window.size ()), 0u);
		ASSERT_EQ (window.size ().getWidth (), 812);
		const platform::StrongRef<platform::NSViewController> controller = ScriptedRack::instance ().lastUnit ()->lastViewController ();
		ASSERT_TRUE (controller);
		std::thread rack ([&] { controller->setPreferredContentSize (c.asked); });
		rack.join ();
		EXPECT_TRUE (runUntil ([&] { return window.size ().getWidth () == c.width && window.size ().getHeight () == c.height; }, 2s));
		loop.runFor (100ms);
		ASSERT_TRUE (settle ());
		ViewRect size;
		ASSERT_EQ (window.plugView ()->getSize (&size), kResultTrue);
		EXPECT_EQ (size.getWidth (), c.width);
		EXPECT_EQ (size.getHeight (), c.height);
		EXPECT_NE (filledBy (window.windowID (), window.size ()), 0u) << "the rack's view fills the window";
		for (std::thread::id thread : window.resizeRequests ())
			EXPECT_EQ (thread, loop.uiThread ());
		EXPECT_EQ (window.resizeRequests ().size (), c.hostRunLoop ? 1u : 0u);
		// The host's own resize afterwards is not undone.
		window.resize (700, 450);
		ASSERT_TRUE (runUntil ([&] { return window.size ().getWidth () == 700 && window.size ().getHeight () == 450; }));
		loop.runFor (100ms);
		ASSERT_TRUE (settle ());
		EXPECT_EQ (window.size ().getWidth (), 700);
		EXPECT_NE (filledBy (window.windowID (), window.size ()), 0u);
		window.close ();
		loop.hideFromViews (false);
	}
}

TEST_F (RackScreenTest, TheRacksViewShowsAndHidesItsLowerRowsAndTheHostsWindowFollows)
{
	// The bar's button hides the lower two rows of knobs and shows them
	// again; each time the rack's view asks for the size that keeps its
	// knobs' size, the host's window follows, and a drag finds the knob drawn
	// under the mouse.
	auto plugin = open ("Ostrel");
	auto* handler = new host::ComponentHandler;
	plugin->controller ()->setComponentHandler (handler);
	ASSERT_TRUE (settle ());
	host::EditorWindow window (plugin->controller (), loop, "rows");
	const uint32_t rackView = filledBy (window.windowID (), window.size ());
	ASSERT_NE (rackView, 0u);
	ASSERT_EQ (window.size ().getWidth (), 800);
	ASSERT_EQ (window.size ().getHeight (), 400 + kBarHeight);
	// The windows shown in the rack's view at this box.
	auto at = [&] (WindowBox box) {
		uint32_t found = 0;
		runUntil ([&] {
			for (uint32_t child : probe.mappedChildren (rackView))
				if (probe.box (child) == box)
					found = child;
			return found != 0;
		});
		return found;
	};
	auto click = [&] (uint32_t button) {
		const WindowBox box = probe.box (button);
		std::thread user ([&] { probe.drag (button, box.width / 2, box.height / 2, box.width / 2, box.height / 2); });
		// The drag waits for its events to arrive: the UI thread keeps turning meanwhile.
		loop.runFor (300ms);
		user.join ();
	};
	struct Step
	{
		int height;                       // of the window afterwards
		size_t shown;                     // windows in the rack's view: knobs and the button
		Vst::ParamID knob;                // dragged afterwards, in the lowest row shown
		const char* screenshot;
	};
	const Step steps[] {{200 + kBarHeight, 17, 9, "rack-view-two-rows"}, {400 + kBarHeight, 33, 25, "rack-view-four-rows"}};
	for (const Step& step : steps)
	{
		SCOPED_TRACE (step.height);
		const uint32_t button = at (WindowBox {700, window.size ().getHeight () - kBarHeight + 4, 94, kBarHeight - 8, true});
		ASSERT_NE (button, 0u);
		click (button);
		EXPECT_TRUE (runUntil ([&] { return window.size ().getHeight () == step.height; }, 3s)) << "the host's window follows";
		EXPECT_EQ (window.size ().getWidth (), 800);
		ASSERT_NE (filledBy (window.windowID (), window.size ()), 0u) << "the rack's view fills it";
		EXPECT_TRUE (runUntil ([&] { return probe.mappedChildren (rackView).size () == step.shown; }));
		ViewRect size;
		ASSERT_EQ (window.plugView ()->getSize (&size), kResultTrue);
		EXPECT_EQ (size.getHeight (), step.height);
		// Knobs keep their size: the one dragged is where the grid puts it.
		const int column = static_cast<int> ((step.knob - 1) % 8), row = static_cast<int> ((step.knob - 1) / 8);
		const uint32_t knob = at (WindowBox {column * 100, row * 100, 100, 100, true});
		ASSERT_NE (knob, 0u);
		const double before = plugin->controller ()->getParamNormalized (step.knob);
		std::thread user ([&] { probe.drag (knob, 50, 50, 50, 30); });
		EXPECT_TRUE (runUntil ([&] { return std::abs (plugin->controller ()->getParamNormalized (step.knob) - std::min (1.0, before + 0.1)) < 1e-3; }))
		    << "the drag turned knob " << step.knob;
		user.join ();
		settle ();
		loop.runFor (100ms);
		screenshot (window.windowID (), step.screenshot);
	}
	for (std::thread::id thread : window.resizeRequests ())
		EXPECT_EQ (thread, loop.uiThread ()) << "asked on the host's UI thread";
	EXPECT_EQ (window.resizeRequests ().size (), 2u);
	window.close ();
	plugin->controller ()->setComponentHandler (nullptr);
	handler->release ();
}

namespace {

/** A host's frame that lends its run loop, for views the test attaches itself. */
class LendingFrame : public IPlugFrame
{
public:
	explicit LendingFrame (host::RunLoop& loop) : loop (loop) {}
	tresult PLUGIN_API resizeView (IPlugView*, ViewRect*) SMTG_OVERRIDE { return kResultFalse; }
	tresult PLUGIN_API queryInterface (const TUID iid, void** obj) SMTG_OVERRIDE
	{
		if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
		{
			*obj = static_cast<IPlugFrame*> (this);
			return kResultOk;
		}
		return loop.queryInterface (iid, obj);
	}
	uint32 PLUGIN_API addRef () SMTG_OVERRIDE { return 1; }
	uint32 PLUGIN_API release () SMTG_OVERRIDE { return 1; }

private:
	host::RunLoop& loop;
};

} // namespace

TEST_F (ScriptedScreenTest, AHostWindowWithTheIdOfOneJustDestroyed)
{
	// A host's new window may have the id of one it destroyed a moment ago
	// (X gives a closed connection's ids to the next): the news of the old
	// window's end, still queued when the new one is attached, must not be
	// taken for the new window's. The host's run loop stays lent throughout
	// (another editor is open), so nothing reads that news before the test
	// turns the loop.
	ScriptedRack::instance ().reset ();
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::immediately);
	auto plugin = open ("Ostrel");
	auto keeper = open ("Ostrel");
	ASSERT_TRUE (settle ());
	LendingFrame frame (loop);
	auto attach = [&] (host::Plugin& owner, uint32_t window) {
		IPtr<IPlugView> view = owned (owner.controller ()->createView ("editor"));
		view->setFrame (&frame);
		EXPECT_EQ (view->attached (reinterpret_cast<void*> (uintptr_t (window)), platform::kPlatformTypeX11EmbedWindowID), kResultOk);
		return view;
	};
	const uint32_t keeperWindow = probe.createWindow (600, 300);
	IPtr<IPlugView> keeperView = attach (*keeper, keeperWindow);

	const uint32_t id = probe.createWindow (700, 400);
	IPtr<IPlugView> first = attach (*plugin, id);
	first->removed ();
	probe.destroy (id);
	ASSERT_EQ (probe.createWindow (600, 300, id), id);
	IPtr<IPlugView> second = attach (*plugin, id);
	probe.resize (id, 900, 500);
	EXPECT_NE (filledBy (id, ViewRect (0, 0, 900, 500)), 0u) << "the rack's view follows the new window";

	second->removed ();
	keeperView->removed ();
	probe.destroy (id);
	probe.destroy (keeperWindow);
	ASSERT_TRUE (settle ());
	EXPECT_EQ (xErrors (), 0u);
}
