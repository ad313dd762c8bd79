// The editor: the view the host opens, the spinner while the rack's view is
// on its way, and the rack's view once it is there.
#include "support/BridgeFixture.h"
#include "support/Lines.h"
#include "support/MainThreadHere.h"
#include "support/UnitArrival.h"

#include "processor/LogLines.h"

#include "OstrelPlatform/AppKit/NSView.h"

#include "pluginterfaces/gui/iplugview.h"

#include <cstdio>
#include <cstring>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testing_support::BridgeTest;
using testing_support::ScriptedRack;

namespace {

// Pairs the view the controller creates with a host window for it to live in. Nothing is attached
// until attach(), and the destructor does not call removed(), so a test that attaches also
// detaches.
struct Editor
{
	IPtr<IPlugView> view;
	platform::StrongRef<platform::NSView> parent;

	// owned() takes over the reference createView() returns instead of adding one. The default
	// parent is 1024 by 640, the size the view itself reports while the rack's view is still
	// pending.
	explicit Editor (host::Plugin& plugin, double width = 1024, double height = 640)
	: view (owned (plugin.controller ()->createView ("editor"))), parent (platform::NSView::viewWithFrame (platform::CGRectMake (0, 0, width, height)))
	{
	}
	tresult attach () { return view->attached (parent.get (), platform::kPlatformTypeNSView); }
	// A snapshot of raw pointers that keeps no view alive, so tests read it again after each
	// attach, removal or delivery.
	std::vector<platform::NSView*> shown () const { return parent->subviews (); }
};

// Exact comparison of doubles is enough here because the expected coordinates are whole numbers.
bool sameRect (platform::CGRect a, platform::CGRect b)
{
	return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width && a.size.height == b.size.height;
}

} // namespace

TEST_F (BridgeTest, CreateViewSizes)
{
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
	host::Plugin& plugin = make ("Ostrel");
	IEditController* controller = plugin.controller ();
	for (const char* name : {"Editor", "", "editor2"})
		EXPECT_EQ (controller->createView (name), nullptr) << name;
	EXPECT_EQ (controller->createView (nullptr), nullptr);

	IPtr<IPlugView> before = owned (controller->createView ("editor"));
	ASSERT_TRUE (before);
	ViewRect size;
	ASSERT_EQ (before->getSize (&size), kResultOk);
	EXPECT_EQ (size.left, 0);
	EXPECT_EQ (size.top, 0);
	EXPECT_EQ (size.right, 1024);
	EXPECT_EQ (size.bottom, 640);

	ScriptedRack::instance ().release ();
	ASSERT_TRUE (idle ());
	IPtr<IPlugView> after = owned (controller->createView ("editor"));
	ASSERT_EQ (after->getSize (&size), kResultOk);
	EXPECT_EQ (size.right, 812) << "812.7 truncated";
	EXPECT_EQ (size.bottom, 500);
	EXPECT_EQ (log.count (tavok::logline::kCreateView), 6u);
}

TEST_F (BridgeTest, EditorStates)
{
	for (bool openFirst : {true, false})
	{
		SCOPED_TRACE (openFirst ? "open while the rack's view is pending" : "open once it is there");
		ScriptedRack::instance ().reset ();
		ScriptedRack::instance ().install (ScriptedRack::Delivery::held);
		host::Plugin& plugin = make ("Ostrel");
		Editor editor (plugin);
		if (openFirst)
		{
			ASSERT_EQ (editor.attach (), kResultOk);
			const auto shown = editor.shown ();
			ASSERT_EQ (shown.size (), 1u);
			auto* spinner = dynamic_cast<platform::NSProgressIndicator*> (shown[0]);
			ASSERT_TRUE (spinner);
			// A regular spinner, as AppKit sizes it, centred.
			EXPECT_TRUE (sameRect (spinner->frame (), platform::CGRectMake (496, 304, 32, 32)));
			EXPECT_EQ (spinner->autoresizingMask (), 45u);
			EXPECT_TRUE (spinner->isIndeterminate ());
			EXPECT_TRUE (spinner->isAnimating ());
			EXPECT_EQ (spinner->style (), platform::NSProgressIndicatorStyleSpinning);
			// It stays centred while the host resizes its window.
			editor.parent->setFrame (platform::CGRectMake (0, 0, 1224, 740));
			EXPECT_TRUE (sameRect (spinner->frame (), platform::CGRectMake (596, 354, 32, 32)));
			editor.parent->setFrame (platform::CGRectMake (0, 0, 1024, 640));
		}
		ScriptedRack::instance ().release ();
		ASSERT_TRUE (idle ());
		if (!openFirst)
			ASSERT_EQ (editor.attach (), kResultOk);
		const auto shown = editor.shown ();
		ASSERT_EQ (shown.size (), 1u) << "the spinner is gone";
		EXPECT_STREQ (shown[0]->className (), "NSRemoteView");
		EXPECT_TRUE (sameRect (shown[0]->frame (), platform::CGRectMake (0, 0, 1024, 640))) << "fills the parent's bounds";
		EXPECT_EQ (shown[0]->autoresizingMask (), platform::NSViewWidthSizable | platform::NSViewHeightSizable) << "and follows them";
		EXPECT_EQ (editor.view->removed (), kResultOk);
		plugins.clear ();
	}
}

TEST_F (BridgeTest, PreferredContentSizeIsTheParentsSize)
{
	host::Plugin& plugin = make ("Ostrel");
	auto unit = this->unit ();
	// Unlike the default 1024 by 640, so the size found on the view controller can only have come
	// from this parent.
	Editor editor (plugin, 900, 600);
	ASSERT_EQ (editor.attach (), kResultOk);
	const auto shown = editor.shown ();
	ASSERT_EQ (shown.size (), 1u);
	// This reference keeps the controller, and the view read through it, available for the checks
	// after removal.
	platform::StrongRef<platform::NSViewController> controller = unit->lastViewController ();
	ASSERT_TRUE (controller);
	EXPECT_EQ (shown[0], controller->view ());
	EXPECT_EQ (controller->preferredContentSize ().width, 900);
	EXPECT_EQ (controller->preferredContentSize ().height, 600);
	editor.view->removed ();
	EXPECT_TRUE (editor.shown ().empty ()) << "removed takes the rack's view out of the host's view";
	EXPECT_EQ (controller->view ()->superview (), nullptr);
	ASSERT_EQ (editor.attach (), kResultOk);
	EXPECT_EQ (editor.shown (), std::vector<platform::NSView*> {controller->view ()}) << "and the next attach brings it back";
	editor.view->removed ();
}

TEST_F (BridgeTest, NilViewControllerLeavesNoSpinnerBehind)
{
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
	// The unit still arrives but brings no view controller, which must end the wait just as a real
	// view would.
	ScriptedRack::instance ().deliverViewController = false;
	host::Plugin& plugin = make ("Ostrel");
	Editor open (plugin);
	ASSERT_EQ (open.attach (), kResultOk);
	ASSERT_EQ (open.shown ().size (), 1u);
	ScriptedRack::instance ().release ();
	ASSERT_TRUE (idle ());
	EXPECT_TRUE (open.shown ().empty ());
	open.view->removed ();
	// This editor opens when the outcome is already known, whereas the first had to take its
	// spinner down.
	Editor later (plugin);
	ASSERT_EQ (later.attach (), kResultOk);
	EXPECT_TRUE (later.shown ().empty ()) << "no spinner waits for a view that will not come";
	later.view->removed ();
}

TEST_F (BridgeTest, EditorSizing)
{
	host::Plugin& plugin = make ("Ostrel");
	ASSERT_TRUE (idle ());
	Editor editor (plugin);
	IPlugView* view = editor.view;
	EXPECT_EQ (view->canResize (), kResultTrue);
	// The parents the platform can hang a view in, and no other.
	for (const char* type : {platform::kPlatformTypeNSView, platform::kPlatformTypeX11EmbedWindowID})
		EXPECT_EQ (view->isPlatformTypeSupported (type), kResultTrue) << type;
	for (const char* type : {"HWND", "HIView", "WaylandSurfaceID", "anything", ""})
		EXPECT_EQ (view->isPlatformTypeSupported (type), kResultFalse) << type;
	EXPECT_EQ (view->isPlatformTypeSupported (nullptr), kResultFalse);

	struct Case { int32 width; int32 height; tresult result; };
	for (const Case& c : {Case {499, 600, kResultFalse}, Case {800, 199, kResultFalse}, Case {500, 200, kResultTrue},
	                      Case {4000, 3000, kResultTrue}})
	{
		ViewRect rect (10, 20, 10 + c.width, 20 + c.height);
		const ViewRect before = rect;
		EXPECT_EQ (view->checkSizeConstraint (&rect), c.result) << c.width << "x" << c.height;
		EXPECT_EQ (std::memcmp (&rect, &before, sizeof rect), 0) << "never adjusted";
	}
	EXPECT_EQ (view->checkSizeConstraint (nullptr), kInvalidArgument);

	ASSERT_EQ (editor.attach (), kResultOk);
	// Told its size before the host's view has it: the rack's view is the
	// host view's size throughout, never that size plus the view's growth.
	ViewRect size (0, 0, 900, 700);
	EXPECT_EQ (view->onSize (&size), kResultOk);
	ASSERT_EQ (editor.shown ().size (), 1u);
	platform::NSView* rackView = editor.shown ()[0];
	EXPECT_TRUE (sameRect (rackView->frame (), platform::CGRectMake (0, 0, 1024, 640)));
	editor.parent->setFrame (platform::CGRectMake (0, 0, 900, 700));
	EXPECT_TRUE (sameRect (rackView->frame (), platform::CGRectMake (0, 0, 900, 700)));
	ViewRect reported;
	view->getSize (&reported);
	EXPECT_EQ (reported.right, 900);
	EXPECT_EQ (reported.bottom, 700);
	// A host view that leaves its subviews alone: nothing but onSize sizes
	// the rack's view, which takes the given size, before or after the host's.
	editor.parent->setAutoresizesSubviews (false);
	for (bool hostViewFirst : {false, true})
	{
		const double width = hostViewFirst ? 1000 : 950;
		ViewRect given (0, 0, static_cast<int32> (width), 600);
		if (hostViewFirst)
			editor.parent->setFrame (platform::CGRectMake (0, 0, width, 600));
		EXPECT_EQ (view->onSize (&given), kResultOk);
		editor.parent->setFrame (platform::CGRectMake (0, 0, width, 600));
		EXPECT_TRUE (sameRect (rackView->frame (), platform::CGRectMake (0, 0, width, 600))) << hostViewFirst;
	}
	editor.parent->setAutoresizesSubviews (true);

	// A front view of any other class is left alone; only the stored size changes.
	platform::StrongRef<platform::NSView> other = platform::NSView::viewWithFrame (platform::CGRectMake (5, 5, 50, 50));
	editor.parent->addSubview (other.get ());
	ViewRect smaller (0, 0, 600, 400);
	EXPECT_EQ (view->onSize (&smaller), kResultOk);
	EXPECT_TRUE (sameRect (other->frame (), platform::CGRectMake (5, 5, 50, 50)));
	view->getSize (&reported);
	EXPECT_EQ (reported.right, 600);
	EXPECT_EQ (view->onSize (nullptr), kInvalidArgument);
	view->removed ();
}

TEST_F (BridgeTest, WhereTheRacksViewWasTheEditorSaysItStoppedUntilItIsBack)
{
	// The editor is open when the unit's extension goes away: the rack's
	// view leaves, the spinner and a line saying what happened take its
	// place, and the view of the unit that comes back replaces them.
	// The host's UI thread runs the main queue: each turn of its loop is seen.
	testing_support::MainThreadHere mainThread;
	host::Plugin* plugin = nullptr;
	{
		testing_support::UnitEnds ends ("300");
		plugin = &make ("Ostrel");
	}
	auto classes = [] (const Editor& editor) {
		std::vector<std::string> names;
		for (platform::NSView* view : editor.shown ())
			names.push_back (view->className ());
		return names;
	};
	Editor editor (*plugin);
	ASSERT_EQ (editor.attach (), kResultOk);
	ASSERT_TRUE (testing_support::MainThreadHere::runUntil ([&] { return classes (editor) == std::vector<std::string> {"NSRemoteView"}; }));
	const std::vector<std::string> stopped {"NSProgressIndicator", "NSTextField"};
	ASSERT_TRUE (testing_support::MainThreadHere::runUntil ([&] { return classes (editor) == stopped; })) << "the spinner and the line";
	EXPECT_EQ (dynamic_cast<platform::NSTextField*> (editor.shown ()[1])->stringValue ().rfind ("The rack stopped", 0), 0u);
	// Closed, and opened again meanwhile: the same.
	editor.view->removed ();
	Editor again (*plugin);
	ASSERT_EQ (again.attach (), kResultOk);
	EXPECT_EQ (classes (again), stopped);
	ASSERT_TRUE (testing_support::MainThreadHere::runUntil ([&] { return classes (again) == std::vector<std::string> {"NSRemoteView"}; }))
	    << "the new unit's view";
	EXPECT_TRUE (sameRect (again.shown ()[0]->frame (), again.parent->bounds ()));
	again.view->removed ();
}

namespace {

std::vector<std::string> classesShown (const Editor& editor)
{
	std::vector<std::string> names;
	for (platform::NSView* view : editor.shown ())
		names.push_back (view->className ());
	return names;
}

const std::vector<std::string> kRackView {"NSRemoteView"};
const std::vector<std::string> kStopped {"NSProgressIndicator", "NSTextField"};
// What the platform logs as a unit's extension ends (before the system says so).
constexpr const char* kExtensionEnded = "audio-unit extension of ";

} // namespace

TEST_F (BridgeTest, TheEditorChangesOnlyOnTheUIThreadThroughAUnitsEnd)
{
	// The unit's extension ends and the system is slow to say so; the host
	// renders (the render fails) and saves on an autosave thread, which takes
	// the end in. The editor's views change only when the UI thread turns its
	// loop, and the view controller the dead unit delivers after that never
	// shows: one rack view at a time, the successor's, and none left once
	// the editor is removed.
	testing_support::MainThreadHere mainThread;
	ScriptedRack::instance ().viewControllerLagMilliseconds = 1000;
	host::Plugin* plugin = nullptr;
	{
		testing_support::UnitEnds ends ("100");
		testing_support::TestSetting notice ("OSTREL_TEST_UNIT_END_NOTICE", "5000");
		plugin = &make ("Ostrel");
	}
	setup (*plugin, 48000, 64);
	ASSERT_EQ (plugin->component ()->setActive (true), kResultOk);
	Editor editor (*plugin);
	ASSERT_EQ (editor.attach (), kResultOk);
	ASSERT_EQ (classesShown (editor), std::vector<std::string> {"NSProgressIndicator"});
	ASSERT_TRUE (testing_support::MainThreadHere::runUntil (
	    [&] { return testing_support::countStartingWith (log.messages (), kExtensionEnded) > 0; }));
	host::ProcessBuffers buffers (plugin->component (), 64);
	plugin->processor ()->process (buffers.data (64));
	std::thread autosave ([&] { callThatMayCallBack (*plugin); });
	autosave.join ();
	ASSERT_EQ (log.count (tavok::logline::kUnitWentAway), 1u) << "the save took the end in";
	EXPECT_EQ (classesShown (editor), std::vector<std::string> {"NSProgressIndicator"}) << "nothing changed off the UI thread";
	ASSERT_TRUE (testing_support::MainThreadHere::runUntil ([&] { return classesShown (editor) == kStopped; }));
	ASSERT_TRUE (testing_support::MainThreadHere::runUntil ([&] { return classesShown (editor) == kRackView; })) << "a rack view";
	// The dead unit's view came first (asked for first), and stayed away.
	testing_support::MainThreadHere::runUntil ([] { return false; }, std::chrono::milliseconds (300));
	ASSERT_EQ (classesShown (editor), kRackView);
	EXPECT_EQ (editor.shown ()[0], ScriptedRack::instance ().lastUnit ()->lastViewController ()->view ()) << "the successor's";
	editor.view->removed ();
	EXPECT_TRUE (editor.shown ().empty ()) << "nothing left in the host's window";
	plugin->component ()->setActive (false);
}

TEST_F (BridgeTest, AnInstanceThatGivesUpSaysWhatToDoAndInitializeAsksAgain)
{
	// Every unit asked for in a gone one's place brings none: after the
	// ladder's pauses (1 s, 5 s) the instance gives up, and the editor says
	// what to do. A reload of the plug-in (terminate, initialize) asks again.
	testing_support::MainThreadHere mainThread;
	host::Plugin* plugin = nullptr;
	{
		testing_support::UnitEnds ends ("100");
		plugin = &make ("Ostrel");
	}
	Editor editor (*plugin);
	ASSERT_EQ (editor.attach (), kResultOk);
	ASSERT_TRUE (testing_support::MainThreadHere::runUntil ([&] { return classesShown (editor) == kRackView; }));
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::none);
	ASSERT_TRUE (testing_support::MainThreadHere::runUntil ([&] { return classesShown (editor) == kStopped; }));
	char givenUp[200];
	std::snprintf (givenUp, sizeof givenUp, tavok::logline::kRackNotBack, 3);
	ASSERT_TRUE (testing_support::MainThreadHere::runUntil ([&] { return log.count (givenUp) > 0; }, std::chrono::seconds (20)))
	    << "given up after three requests";
	ASSERT_TRUE (testing_support::MainThreadHere::runUntil ([&] { return classesShown (editor) == std::vector<std::string> {"NSTextField"}; }));
	EXPECT_EQ (dynamic_cast<platform::NSTextField*> (editor.shown ()[0])->stringValue (),
	           "The rack could not be brought back. Close the plug-in and open it again to retry.");
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::immediately);
	ASSERT_EQ (plugin->component ()->terminate (), kResultOk);
	{
		// The reloaded instance's unit ends too: it is brought back.
		testing_support::UnitEnds ends ("300");
		ASSERT_EQ (plugin->component ()->initialize (plugin->context ()), kResultOk);
	}
	ASSERT_TRUE (testing_support::MainThreadHere::runUntil ([&] { return classesShown (editor) == kRackView; })) << "a new unit came";
	ASSERT_TRUE (testing_support::MainThreadHere::runUntil ([&] { return log.count (tavok::logline::kUnitWentAway) == 2; }));
	ASSERT_TRUE (testing_support::MainThreadHere::runUntil ([&] { return ScriptedRack::instance ().units ().size () == 3; }))
	    << "and the one asked for in its place came";
	ASSERT_TRUE (testing_support::MainThreadHere::runUntil ([&] { return classesShown (editor) == kRackView; })) << "its view";
	editor.view->removed ();
}

TEST_F (BridgeTest, ARequestInAGoneUnitsPlaceThatNeverCompletesIsAskedAgain)
{
	// The unit ends, and the request in its place hangs (an extension that
	// never answers): after ten seconds it counts as failed, and the unit
	// asked for after the pause comes.
	testing_support::MainThreadHere mainThread;
	host::Plugin* plugin = nullptr;
	{
		testing_support::UnitEnds ends ("100");
		plugin = &make ("Ostrel");
	}
	Editor editor (*plugin);
	ASSERT_EQ (editor.attach (), kResultOk);
	{
		testing_support::UnitArrival hangs ("never");
		ASSERT_TRUE (testing_support::MainThreadHere::runUntil ([&] { return log.count (tavok::logline::kUnitWentAway) > 0; }));
	}
	ASSERT_TRUE (testing_support::MainThreadHere::runUntil ([&] { return classesShown (editor) == kStopped; }));
	ASSERT_TRUE (testing_support::MainThreadHere::runUntil ([&] { return classesShown (editor) == kRackView; }, std::chrono::seconds (20)))
	    << "the unit asked for again came";
	editor.view->removed ();
}

TEST_F (BridgeTest, ParentHandlesAreReadByTheirType)
{
	host::Plugin& plugin = make ("Ostrel");
	ASSERT_TRUE (idle ());
	IPtr<IPlugView> view = owned (plugin.controller ()->createView ("editor"));
	// An X11 window id is adopted, never dereferenced: this one points nowhere.
	EXPECT_EQ (view->attached (reinterpret_cast<void*> (0x3a00007), platform::kPlatformTypeX11EmbedWindowID), kResultOk);
	EXPECT_EQ (view->removed (), kResultOk);
	// A type this platform does not know leaves the handle untouched.
	EXPECT_EQ (view->attached (reinterpret_cast<void*> (0x1), "HWND"), kResultFalse);
	// A known type does not excuse a null handle.
	EXPECT_EQ (view->attached (nullptr, platform::kPlatformTypeNSView), kResultFalse);
}
