// Instantiation of the rack's unit and its render wiring, in every order a
// host may bring them, through the built module.
#include "support/BridgeFixture.h"
#include "support/Lines.h"

#include "processor/LogLines.h"

#include "host/ComponentHandler.h"

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testing_support::BridgeTest;
using testing_support::countStartingWith;
using testing_support::ScriptedAudioUnit;
using testing_support::ScriptedRack;

namespace {

// Builds the exact list of calls a unit must record when it is wired; the tests compare it whole,
// so a missing, extra or reordered call fails. The rate is text because it is pasted into the
// expected strings. For ("48000", 256, false) that is 10 calls: three block setters, the frame
// limit, output0's format and enabling, then the last four. An effect adds the same pair per input
// bus.
std::vector<std::string> wiring (const char* rate, int frames, bool effect, int buses = 1)
{
	std::vector<std::string> calls = {"setTransportStateBlock", "setMusicalContextBlock", "setMIDIOutputEventBlock",
	                                  "setMaximumFramesToRender " + std::to_string (frames)};
	// Every bus in the host's format, inputs first.
	for (const char* direction : {"input", "output"})
	{
		// An instrument has no input buses to format, so the whole input pass is skipped. The
		// std::string makes this a comparison of text; two const char pointers would compare by
		// address.
		if (!effect && std::string (direction) == "input")
			continue;
		for (int bus = 0; bus < buses; ++bus)
		{
			const std::string name = direction + std::to_string (bus);
			calls.push_back (name + ".setFormat " + rate + "/2");
			calls.push_back (name + ".setEnabled 1");
		}
	}
	calls.push_back ("renderBlock");
	calls.push_back ("scheduleParameterBlock");
	calls.push_back ("scheduleMIDIEventBlock");
	calls.push_back ("allocateRenderResources");
	return calls;
}

} // namespace

TEST_F (BridgeTest, BothArrivalOrdersWireTheSameWay)
{
	// Both passes end in the same checks below the branch, which is what proves that the order of
	// arrival leaves no trace in the wiring.
	for (bool unitFirst : {true, false})
	{
		SCOPED_TRACE (unitFirst ? "unit before activation" : "activation before unit");
		ScriptedRack::instance ().reset ();
		ScriptedRack::instance ().install (unitFirst ? ScriptedRack::Delivery::immediately : ScriptedRack::Delivery::held);
		host::Plugin& plugin = make ("Ostrel");
		setup (plugin, 48000, 256);
		if (unitFirst)
		{
			// The unit has to have arrived before the calls are inspected, or the check for no
			// allocation would prove nothing.
			ASSERT_TRUE (idle ());
			auto unit = ScriptedRack::instance ().lastUnit ();
			ASSERT_TRUE (unit);
			EXPECT_EQ (countStartingWith (unit->calls (), "allocate"), 0u) << "no wiring before activation";
			EXPECT_EQ (plugin.component ()->setActive (true), kResultOk);
		}
		else
		{
			EXPECT_EQ (plugin.component ()->setActive (true), kResultOk);
			// Activation succeeds with the unit still held back; the wiring then has to happen on
			// arrival, once release lets the unit through.
			EXPECT_EQ (ScriptedRack::instance ().lastUnit (), nullptr);
			ScriptedRack::instance ().release ();
		}
		// The this-> is needed: in its own initializer the plain name would mean the local
		// variable being declared, not the fixture's method.
		auto unit = this->unit ();
		ASSERT_TRUE (unit);
		EXPECT_EQ (unit->calls (), wiring ("48000", 256, false));
		EXPECT_EQ (unit->maximumFramesToRender (), 256u);
		EXPECT_TRUE (unit->renderResourcesAllocated ());
		const auto lines = log.messages ();
		// The line carries the state, the rate with six decimals as %f prints it, and the block
		// size. A count of exactly one also rules out a second activation.
		EXPECT_EQ (countStartingWith (lines, std::string (tavok::logline::kSetActivePrefix) + "1 48000.000000 256"), 1u);
		EXPECT_EQ (countStartingWith (lines, tavok::logline::kInputBusesFormattedPrefix), 0u);
		EXPECT_EQ (countStartingWith (lines, std::string (tavok::logline::kOutputBusesFormattedPrefix) + "(null)"), 1u);
		EXPECT_EQ (countStartingWith (lines, std::string (tavok::logline::kRenderResourcesAllocatedPrefix) + "(null)"), 1u);
		EXPECT_EQ (countStartingWith (lines, std::string (tavok::logline::kUnitArrivedPrefix) + "0x"), 1u);
		EXPECT_EQ (plugin.component ()->setActive (false), kResultOk);
		// Plug-ins go before the log is cleared, so lines logged by their destruction do not leak
		// into the next pass, whose counts of one start from an empty log. The plugin reference
		// must not be used after this.
		plugins.clear ();
		log.clear ();
	}
}

TEST_F (BridgeTest, RewiresWithTheSetUpOfTheMoment)
{
	host::Plugin& plugin = make ("Ostrel FX");
	auto unit = activate (plugin, 48000, 512);
	ASSERT_TRUE (unit);
	unit->clearCalls ();
	// A new set-up while active changes nothing until the next activation.
	setup (plugin, 96000, 128);
	EXPECT_TRUE (unit->calls ().empty ());
	EXPECT_EQ (plugin.component ()->setActive (false), kResultOk);
	// Comparing the whole list shows that deactivating makes this one call and nothing else.
	EXPECT_EQ (unit->calls (), std::vector<std::string> {"deallocateRenderResources"});
	EXPECT_FALSE (unit->renderResourcesAllocated ());
	unit->clearCalls ();
	EXPECT_EQ (plugin.component ()->setActive (true), kResultOk);
	// The values are those of the second set-up, 96000 and 128, not the 48000 and 512 of the first
	// activation. The class is an effect, so input0 is expected ahead of output0.
	EXPECT_EQ (unit->calls (), wiring ("96000", 128, true));
	// Two set-ups were made, and the inputs were formatted once per activation, so both counts are
	// two; the log is not cleared in between.
	EXPECT_EQ (countStartingWith (log.messages (), tavok::logline::kSetupProcessing), 2u);
	EXPECT_EQ (countStartingWith (log.messages (), std::string (tavok::logline::kInputBusesFormattedPrefix) + "(null)"), 2u);
}

TEST_F (BridgeTest, ASecondActivationInARowRewiresWithLiveBlocks)
{
	// The schedule blocks are fetched before allocating, so a unit still
	// allocated is released first; notes then still reach it.
	host::Plugin& plugin = make ("Ostrel");
	auto unit = activate (plugin, 48000, 256);
	ASSERT_TRUE (unit);
	unit->clearCalls ();
	log.clear ();
	ASSERT_EQ (plugin.component ()->setActive (true), kResultOk);
	// The expected list is the release followed by a complete wiring, 11 calls in all: nothing is
	// skipped because the set-up is unchanged.
	std::vector<std::string> expected = {"deallocateRenderResources"};
	for (const std::string& call : wiring ("48000", 256, false))
		expected.push_back (call);
	EXPECT_EQ (unit->calls (), expected);
	for (const std::string& line : log.messages ())
		EXPECT_EQ (line.find ("fetched after allocateRenderResources"), std::string::npos) << line;
	host::ProcessBuffers buffers (plugin.component (), 256);
	Event note {};
	note.type = Event::kNoteOnEvent;
	// In field order: channel 0, pitch 60, no detuning, full velocity, no length given, and -1 for
	// no note ID.
	note.noteOn = {0, 60, 0.f, 1.f, -1, -1};
	buffers.inputEvents ().addEvent (note);
	plugin.processor ()->process (buffers.data (256));
	// One means the note went through the blocks fetched by the second wiring; zero would mean it
	// was lost, two that it was sent twice.
	EXPECT_EQ (unit->midi.all ().size (), 1u);
}

TEST_F (BridgeTest, ADeactivatedUnitIsNeverRendered)
{
	// A host that goes on calling process after setProcessing (false) and
	// setActive (false), as Ardour 7's process thread may: silence, and the
	// unit, its resources given back, is not asked to render.
	host::Plugin& plugin = make ("Ostrel");
	auto unit = activate (plugin, 48000, 64);
	ASSERT_TRUE (unit);
	host::ProcessBuffers buffers (plugin.component (), 64);
	plugin.processor ()->process (buffers.data (64));
	buffers.advance ();
	// The baseline: the active unit did render once, so a count that stays at one further down
	// means something.
	ASSERT_EQ (unit->renders.size (), 1u);
	EXPECT_EQ (plugin.processor ()->setProcessing (false), kResultOk);
	ASSERT_EQ (plugin.component ()->setActive (false), kResultOk);
	// The output is filled with a non-zero value first, so a zero afterwards shows that process
	// wrote silence and did not merely leave the buffer alone.
	std::fill_n (buffers.channel (kOutput, 0, 0), 64, 0.5f);
	plugin.processor ()->process (buffers.data (64));
	EXPECT_EQ (unit->renders.size (), 1u);
	EXPECT_EQ (buffers.channel (kOutput, 0, 0)[10], 0.f);
}

TEST_F (BridgeTest, DefaultSetUpWithoutSetupProcessing)
{
	host::Plugin& plugin = make ("Ostrel");
	EXPECT_EQ (plugin.component ()->setActive (true), kResultOk);
	auto unit = this->unit ();
	ASSERT_TRUE (unit);
	// With no set-up from the host, the wiring falls back to 44100 Hz and blocks of at most 1024
	// frames.
	EXPECT_EQ (unit->calls (), wiring ("44100", 1024, false));
	EXPECT_EQ (countStartingWith (log.messages (), std::string (tavok::logline::kSetActivePrefix) + "1 44100.000000 1024"), 1u);
}

TEST_F (BridgeTest, EightBusVariantsFormatEveryBus)
{
	for (const char* cls : {"Ostrel 16ch", "Ostrel FX 16ch"})
	{
		SCOPED_TRACE (cls);
		host::Plugin& plugin = make (cls);
		auto unit = activate (plugin, 44100, 64);
		ASSERT_TRUE (unit);
		const bool effect = std::string (cls).find ("FX") != std::string::npos;
		// With eight buses the instrument's list has 4 + 16 + 4 = 24 calls, and the effect's, with
		// its inputs, 4 + 32 + 4 = 40.
		EXPECT_EQ (unit->calls (), wiring ("44100", 64, effect, 8));
		const platform::AudioComponentDescription& description = unit->componentDescription ();
		EXPECT_EQ (description.componentType, platform::FourCC (effect ? "aumf" : "aumu"));
		EXPECT_EQ (description.componentSubType, platform::FourCC (effect ? "auf8" : "aug8"));
		EXPECT_EQ (description.componentManufacturer, platform::FourCC ("TVOK"));
		plugin.component ()->setActive (false);
	}
}

TEST_F (BridgeTest, ComponentDescriptionsPerVariant)
{
	struct Case { const char* cls; platform::OSType type; platform::OSType subtype; };
	for (const Case& c : {Case {"Ostrel", platform::FourCC ("aumu"), platform::FourCC ("auge")}, Case {"Ostrel FX", platform::FourCC ("aumf"), platform::FourCC ("aufx")},
	                      Case {"Ostrel 16ch", platform::FourCC ("aumu"), platform::FourCC ("aug8")},
	                      Case {"Ostrel FX 16ch", platform::FourCC ("aumf"), platform::FourCC ("auf8")}})
	{
		// Making the plug-in is enough to get a unit; neither a set-up nor an activation is needed
		// for its description to be checked.
		make (c.cls);
		auto unit = this->unit ();
		ASSERT_TRUE (unit) << c.cls;
		EXPECT_EQ (unit->componentDescription ().componentType, c.type) << c.cls;
		EXPECT_EQ (unit->componentDescription ().componentSubType, c.subtype) << c.cls;
	}
}

TEST_F (BridgeTest, NilUnitLeavesAWorkingSilentProcessor)
{
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::none);
	host::Plugin& plugin = make ("Ostrel FX");
	ASSERT_TRUE (idle ());
	// Read with the next check: one arrival line in total and none with a pointer means the
	// completion ran once and brought a null unit.
	EXPECT_EQ (countStartingWith (log.messages (), tavok::logline::kUnitArrivedPrefix), 1u);
	EXPECT_EQ (countStartingWith (log.messages (), std::string (tavok::logline::kUnitArrivedPrefix) + "0x"), 0u) << "a null unit is logged as such";
	setup (plugin, 48000, 64);
	EXPECT_EQ (plugin.component ()->setActive (true), kResultOk);
	host::ProcessBuffers buffers (plugin.component (), 64);
	std::fill_n (buffers.channel (kOutput, 0, 0), 64, 0.5f);
	EXPECT_EQ (plugin.processor ()->process (buffers.data (64)), kResultOk);
	// The last sample of the block, so silence has to reach its end and not just its start.
	EXPECT_EQ (buffers.channel (kOutput, 0, 0)[63], 0.f);
	EXPECT_EQ (plugin.component ()->setActive (false), kResultOk);
	plugins.clear ();
	// A null unit must end the processor's self-reference too, or this release would not destroy
	// it.
	EXPECT_EQ (log.count (tavok::logline::kDestroy), 1u);
}

TEST_F (BridgeTest, ViewControllerDeliveryEndsTheSelfReference)
{
	for (bool withController : {true, false})
	{
		SCOPED_TRACE (withController ? "view controller" : "nil view controller");
		ScriptedRack::instance ().deliverViewController = withController;
		// Each pass counts its own lines, so those of the pass before have to go first.
		log.clear ();
		make ("Ostrel");
		auto unit = this->unit ();
		ASSERT_TRUE (unit);
		EXPECT_EQ (unit->viewControllerRequests.load (), 1);
		EXPECT_EQ (countStartingWith (log.messages (), tavok::logline::kViewControllerArrivedPrefix), 1u);
		const auto lines = log.messages ();
		const bool viewLogged = std::any_of (lines.begin (), lines.end (), [] (const std::string& line) {
			// Searching backwards from position 0 can match only at the very start, so this is a
			// test for a prefix.
			return line.rfind ("<NSRemoteView: ", 0) == 0;
		});
		EXPECT_EQ (viewLogged, withController);
		// The two outcomes exclude each other: a view's description, or a single (null) in its
		// place.
		EXPECT_EQ (log.count ("(null)"), withController ? 0u : 1u);
		// With the self-reference gone, the host's release destroys the processor at once.
		plugins.clear ();
		EXPECT_EQ (log.count (tavok::logline::kDestroy), 1u);
	}
}

TEST_F (BridgeTest, ReinitializeKeepsTheUnit)
{
	host::Plugin& plugin = make ("Ostrel");
	ASSERT_TRUE (idle ());
	ASSERT_EQ (ScriptedRack::instance ().units ().size (), 1u);
	plugin.terminate ();
	plugin.initialize ();
	ASSERT_TRUE (idle ());
	EXPECT_EQ (ScriptedRack::instance ().units ().size (), 1u) << "no second unit";
	// And while the first request is still under way.
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
	host::Plugin& other = make ("Ostrel FX");
	// The unit is still held here, so this initialize meets a request already under way and must
	// not start another.
	other.terminate ();
	other.initialize ();
	ScriptedRack::instance ().release ();
	ASSERT_TRUE (idle ());
	// One unit for each plug-in; a third would mean that initializing again had requested its own.
	EXPECT_EQ (ScriptedRack::instance ().units ().size (), 2u);
	plugins.clear ();
	// Both processors are destroyed, so the request that was pending across terminate left no
	// reference behind.
	EXPECT_EQ (log.count (tavok::logline::kDestroy), 2u);
}

TEST_F (BridgeTest, AFailedWiringOnArrivalStillTakesTheUnitIn)
{
	// Processing is active when the unit comes, and the wiring runs out of
	// memory inside the completion handler.
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
	host::Plugin& plugin = make ("Ostrel");
	setup (plugin, 48000, 64);
	// Activation comes first and finds no unit, which puts the wiring inside the completion
	// handler when release delivers it.
	ASSERT_EQ (plugin.component ()->setActive (true), kResultOk);
	auto* handler = new host::ComponentHandler;
	plugin.controller ()->setComponentHandler (handler);
	// Must be set before release, since the wiring it makes fail runs on delivery.
	ScriptedRack::instance ().failWiring = true;
	ScriptedRack::instance ().release ();
	auto unit = this->unit ();
	ASSERT_TRUE (unit);
	EXPECT_EQ (log.count (std::string (tavok::logline::kTakeInFailedPrefix) + "render wiring"), 1u);
	EXPECT_EQ (unit->viewControllerRequests.load (), 1) << "the view controller is still asked for";
	// The observer was registered after the failure: the rack's edits reach the host.
	unit->emitAutomation ({platform::AUParameterAutomationEvent {0, 3, 25.f, 999, 0}});
	ASSERT_TRUE (idle ());
	// The rack's value 25 on its scale of 100 reaches the controller as 25 / 100 = 0.25.
	EXPECT_NEAR (plugin.controller ()->getParamNormalized (3), 0.25, 1e-6);
	callThatMayCallBack (plugin);
	// A single automation event becomes a whole gesture for the host: begin, perform and end.
	EXPECT_EQ (handler->gestures ().size (), 3u);
	// A later activation wires it.
	ScriptedRack::instance ().failWiring = false;
	ASSERT_EQ (plugin.component ()->setActive (false), kResultOk);
	ASSERT_EQ (plugin.component ()->setActive (true), kResultOk);
	// The calls were not cleared since the unit arrived, so a count of one also shows that the
	// failed wiring never got as far as allocating.
	EXPECT_EQ (countStartingWith (unit->calls (), "allocateRenderResources"), 1u);
	ASSERT_EQ (plugin.component ()->setActive (false), kResultOk);
	// The controller lets go of the handler before the test gives up its own reference, so it
	// never holds a handler already gone.
	plugin.controller ()->setComponentHandler (nullptr);
	handler->release ();
	// The self-reference ended: the host's release destroys the processor.
	plugins.clear ();
	EXPECT_EQ (log.count (tavok::logline::kDestroy), 1u);
}
