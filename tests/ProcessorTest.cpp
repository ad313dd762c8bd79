// The processor's buses, negotiation and lifecycle, driven through the module.
#include "support/Bundle.h"

#include "parameters/ParameterIds.h"
#include "processor/LogLines.h"

#include "OstrelPlatform/LogCapture.h"
#include "OstrelPlatform/Runtime.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/iupdatehandler.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testing_support::kClassNames;

namespace {

// Drives the component, processor and controller interfaces of the plug-in object and checks their
// answers across its life: buses and arrangements, refused arguments, sample size, initialize and
// terminate, queried interfaces, reference counting and destruction. Tests obtain instances from
// make (), which initializes them unless told otherwise; those that look at the time before
// initialize, or call it themselves, pass false. Instances are locals of the tests, so they are
// gone before the fixture's module member is destroyed.
class ProcessorTest : public ::testing::Test
{
protected:
	std::unique_ptr<host::Module> module = testing_support::loadBundle ();

	std::unique_ptr<host::Plugin> make (const char* className, bool initialize = true)
	{
		auto plugin = std::make_unique<host::Plugin> (*module, module->findClass (className));
		if (initialize)
			plugin->initialize ();
		return plugin;
	}
};

// Bus names as the plug-in is expected to give them: a lone bus has the bare name, several are
// numbered from 1. One output gives AudioOutput; eight give AudioOutput1 to AudioOutput8.
std::vector<std::string> numbered (const char* base, int count)
{
	std::vector<std::string> names;
	if (count == 1)
		return {base};
	for (int i = 1; i <= count; ++i)
		names.push_back (base + std::to_string (i));
	return names;
}

} // namespace

// The 16ch variants have eight buses of two channels, not one wide bus. Each variant has one event
// bus per direction, even those without an audio input.
TEST_F (ProcessorTest, BusLayoutPerVariant)
{
	struct Case { const char* cls; int inputs; int outputs; };
	for (const Case& c : {Case {"Ostrel", 0, 1}, Case {"Ostrel FX", 1, 1}, Case {"Ostrel 16ch", 0, 8},
	                      Case {"Ostrel FX 16ch", 8, 8}})
	{
		SCOPED_TRACE (c.cls);
		auto plugin = make (c.cls);
		// An ASSERT inside the lambda leaves only the lambda, which is enough to keep the loop
		// from indexing past the shorter list.
		auto check = [] (const std::vector<host::BusRecord>& buses, const std::vector<std::string>& names) {
			ASSERT_EQ (buses.size (), names.size ());
			for (size_t i = 0; i < buses.size (); ++i)
			{
				EXPECT_EQ (buses[i].name, names[i]);
				EXPECT_EQ (buses[i].channelCount, 2);
				EXPECT_EQ (buses[i].busType, kMain);
				EXPECT_EQ (buses[i].flags, static_cast<uint32> (BusInfo::kDefaultActive));
			}
		};
		check (plugin->buses (kAudio, kInput), c.inputs ? numbered ("AudioInput", c.inputs) : std::vector<std::string> {});
		check (plugin->buses (kAudio, kOutput), numbered ("AudioOutput", c.outputs));
		for (auto dir : {kInput, kOutput})
		{
			const auto events = plugin->buses (kEvent, dir);
			ASSERT_EQ (events.size (), 1u);
			EXPECT_EQ (events[0].name, dir == kInput ? "Event In" : "Event Out");
			EXPECT_EQ (events[0].channelCount, 1);
			EXPECT_EQ (events[0].busType, kMain);
			EXPECT_EQ (events[0].flags, static_cast<uint32> (BusInfo::kDefaultActive));
		}
		for (int32 i = 0; i < c.outputs; ++i)
		{
			SpeakerArrangement arr = 0;
			EXPECT_EQ (plugin->processor ()->getBusArrangement (kOutput, i, arr), kResultTrue);
			EXPECT_EQ (arr, SpeakerArr::kStereo);
		}
	}
}

// Buses and parameters are declared by initialize, so an object that has only been created reports
// none.
TEST_F (ProcessorTest, NothingBeforeInitialize)
{
	auto plugin = make ("Ostrel FX", false);
	EXPECT_EQ (plugin->component ()->getBusCount (kAudio, kOutput), 0);
	EXPECT_EQ (plugin->component ()->getBusCount (kEvent, kInput), 0);
	EXPECT_EQ (plugin->controller ()->getParameterCount (), 0);
}

TEST_F (ProcessorTest, BadIndicesAreRefusedAndLeaveOutputsUntouched)
{
	auto plugin = make ("Ostrel FX");
	IComponent* component = plugin->component ();
	// Ostrel FX has one audio bus per direction, so 1 is the first index past the end.
	for (int32 index : {-1, 1, 99})
	{
		SCOPED_TRACE (index);
		BusInfo info;
		// Each byte is set to 0x5A, so an int32 field reads 0x5A5A5A5A until something writes it.
		// A refused call must leave it that way.
		std::memset (&info, 0x5A, sizeof info);
		EXPECT_EQ (component->getBusInfo (kAudio, kOutput, index, info), kInvalidArgument);
		EXPECT_EQ (info.channelCount, 0x5A5A5A5A);
		EXPECT_EQ (component->activateBus (kAudio, kInput, index, false), kInvalidArgument);
		SpeakerArrangement arr = 77;
		EXPECT_EQ (plugin->processor ()->getBusArrangement (kOutput, index, arr), kInvalidArgument);
		EXPECT_EQ (arr, 77u);
	}
	BusInfo info;
	std::memset (&info, 0x5A, sizeof info);
	EXPECT_EQ (component->getBusInfo (static_cast<MediaType> (7), kOutput, 0, info), kInvalidArgument);
	EXPECT_EQ (component->getBusInfo (kAudio, static_cast<BusDirection> (5), 0, info), kInvalidArgument);
	EXPECT_EQ (info.channelCount, 0x5A5A5A5A);
	EXPECT_EQ (component->getBusCount (static_cast<MediaType> (7), kInput), 0);

	// The controller lists kParameterCount + 1 entries, the extra one being the program list, so
	// kParameterCount is still a valid index and kParameterCount + 1 is the first bad one.
	for (int32 index : {-1, tavok::kParameterCount + 1, 1 << 30})
	{
		ParameterInfo pinfo;
		std::memset (&pinfo, 0x5A, sizeof pinfo);
		EXPECT_NE (plugin->controller ()->getParameterInfo (index, pinfo), kResultOk);
		EXPECT_EQ (pinfo.id, 0x5A5A5A5Au);
	}
	FUnknownPtr<IUnitInfo> units (plugin->component ());
	ASSERT_TRUE (units);
	UnitInfo uinfo;
	std::memset (&uinfo, 0x5A, sizeof uinfo);
	// One unit and one program list: the rack's factory presets.
	EXPECT_NE (units->getUnitInfo (1, uinfo), kResultOk);
	EXPECT_NE (units->getUnitInfo (-1, uinfo), kResultOk);
	EXPECT_EQ (uinfo.id, 0x5A5A5A5A);
	ProgramListInfo linfo;
	std::memset (&linfo, 0x5A, sizeof linfo);
	EXPECT_NE (units->getProgramListInfo (1, linfo), kResultOk);
	EXPECT_NE (units->getProgramListInfo (-1, linfo), kResultOk);
	EXPECT_EQ (linfo.id, 0x5A5A5A5A);
	String128 name;
	EXPECT_NE (units->getProgramName (0, 0, name), kResultOk);
	// The program list goes by the id of its parameter, so list id 0 above is unknown; with the
	// right list, positions 4 and -1 are refused.
	EXPECT_NE (units->getProgramName (tavok::kProgramParameterId, 4, name), kResultOk);
	EXPECT_NE (units->getProgramName (tavok::kProgramParameterId, -1, name), kResultOk);
}

// A request is accepted when the number of buses matches the variant in both directions and the
// first bus of each direction has two channels. Which two speakers they are does not matter, so
// kStereoSurround passes as well as kStereo, while mono, empty and four-channel arrangements fail.
// A refused request leaves the buses at stereo.
TEST_F (ProcessorTest, ArrangementRule)
{
	const SpeakerArrangement S = SpeakerArr::kStereo;
	const SpeakerArrangement M = SpeakerArr::kMono;
	const SpeakerArrangement E = SpeakerArr::kEmpty;
	const SpeakerArrangement L = Speaker (kSpeakerL);
	const SpeakerArrangement Q = SpeakerArr::k40Music;
	struct Case
	{
		const char* cls;
		std::vector<SpeakerArrangement> ins;
		std::vector<SpeakerArrangement> outs;
		tresult expected;
	};
	const std::vector<SpeakerArrangement> eightStereo (8, S);
	// Stereo on the first bus and mono on the other seven: the 16ch effect accepts this, and the
	// mono is stored as requested.
	std::vector<SpeakerArrangement> stereoThenMono (8, M);
	stereoThenMono[0] = S;
	const Case cases[] = {
	    {"Ostrel", {}, {S}, kResultTrue},
	    {"Ostrel", {}, {E}, kResultFalse},
	    {"Ostrel", {}, {L}, kResultFalse},
	    {"Ostrel", {}, {M}, kResultFalse},  // one channel where the rack renders two
	    {"Ostrel", {}, {Q}, kResultFalse},
	    {"Ostrel", {}, {}, kResultFalse},
	    {"Ostrel", {}, {S, S}, kResultFalse},
	    {"Ostrel", {S}, {S}, kResultFalse},  // no input bus to take it
	    {"Ostrel FX", {S}, {S}, kResultTrue},
	    {"Ostrel FX", {}, {S}, kResultFalse},
	    {"Ostrel FX", {M}, {S}, kResultFalse},
	    {"Ostrel FX", {S}, {M}, kResultFalse},
	    {"Ostrel FX", {SpeakerArr::kStereoSurround}, {S}, kResultTrue},
	    {"Ostrel 16ch", {}, eightStereo, kResultTrue},
	    {"Ostrel 16ch", {}, {S}, kResultFalse},
	    {"Ostrel FX 16ch", eightStereo, eightStereo, kResultTrue},
	    {"Ostrel FX 16ch", stereoThenMono, stereoThenMono, kResultTrue},  // only the first is examined
	    {"Ostrel FX 16ch", eightStereo, {S}, kResultFalse},
	    {"Ostrel FX 16ch", {M, S, S, S, S, S, S, S}, eightStereo, kResultFalse},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.cls) + " ins " + std::to_string (c.ins.size ()) + " outs " +
		              std::to_string (c.outs.size ()) + " first out " +
		              std::to_string (c.outs.empty () ? 0 : c.outs[0]));
		// A new instance for each case, so an accepted arrangement cannot carry over into the
		// next.
		auto plugin = make (c.cls);
		// Copies, since setBusArrangements takes non-const pointers; an empty list goes in as null
		// with a count of 0.
		auto ins = c.ins;
		auto outs = c.outs;
		EXPECT_EQ (plugin->processor ()->setBusArrangements (ins.empty () ? nullptr : ins.data (),
		                                                     static_cast<int32> (ins.size ()),
		                                                     outs.empty () ? nullptr : outs.data (),
		                                                     static_cast<int32> (outs.size ())),
		           c.expected);
		// What is stored: the request when accepted, stereo otherwise.
		for (int32 i = 0; i < static_cast<int32> (outs.size ()); ++i)
		{
			SpeakerArrangement arr = 0;
			// A refused request may name more buses than exist: with {S, S} for Ostrel, bus 1 has
			// no arrangement to read and is skipped.
			if (plugin->processor ()->getBusArrangement (kOutput, i, arr) != kResultTrue)
				continue;
			EXPECT_EQ (arr, c.expected == kResultTrue ? outs[static_cast<size_t> (i)] : S);
		}
	}
}

// Null is accepted as long as its count is 0; then the usual rule applies, and zero outputs is a
// mismatch, kResultFalse. Null with a positive count, or a negative count, is a malformed call and
// gives kInvalidArgument.
TEST_F (ProcessorTest, ArrangementWithNullArrays)
{
	auto plugin = make ("Ostrel");
	SpeakerArrangement stereo = SpeakerArr::kStereo;
	// Hosts pass null for zero buses.
	EXPECT_EQ (plugin->processor ()->setBusArrangements (nullptr, 0, &stereo, 1), kResultTrue);
	EXPECT_EQ (plugin->processor ()->setBusArrangements (nullptr, 0, nullptr, 0), kResultFalse);
	EXPECT_EQ (plugin->processor ()->setBusArrangements (nullptr, 0, nullptr, 1), kInvalidArgument);
	EXPECT_EQ (plugin->processor ()->setBusArrangements (nullptr, 1, &stereo, 1), kInvalidArgument);
	EXPECT_EQ (plugin->processor ()->setBusArrangements (nullptr, -1, &stereo, 1), kInvalidArgument);
}

TEST_F (ProcessorTest, OnlyThirtyTwoBitSamples)
{
	auto plugin = make ("Ostrel FX");
	IAudioProcessor* processor = plugin->processor ();
	EXPECT_EQ (processor->canProcessSampleSize (kSample32), kResultTrue);
	EXPECT_EQ (processor->canProcessSampleSize (kSample64), kResultFalse);
	EXPECT_EQ (processor->canProcessSampleSize (7), kResultFalse);
	ProcessSetup setup {kRealtime, kSample64, 512, 48000.0};
	EXPECT_NE (processor->setupProcessing (setup), kResultOk);
	// The refused 64-bit setup does not spoil the instance: the same object takes a 32-bit one
	// afterwards.
	setup.symbolicSampleSize = kSample32;
	EXPECT_EQ (processor->setupProcessing (setup), kResultOk);
}

TEST_F (ProcessorTest, BaseAnswersForWhatTheProcessorLeavesAlone)
{
	auto plugin = make ("Ostrel");
	IAudioProcessor* processor = plugin->processor ();
	IComponent* component = plugin->component ();
	EXPECT_EQ (processor->getLatencySamples (), 0u);
	EXPECT_EQ (processor->getTailSamples (), kNoTail);
	// Accepted, not the base's kNotImplemented: a scanner that insists lists the classes.
	EXPECT_EQ (processor->setProcessing (true), kResultOk);
	EXPECT_EQ (processor->setProcessing (false), kResultOk);
	EXPECT_EQ (component->setIoMode (kSimple), kNotImplemented);
	RoutingInfo in {}, out {};
	EXPECT_EQ (component->getRoutingInfo (in, out), kNotImplemented);
	TUID cid;
	// The component is its own controller: it answers IEditController itself (see
	// InterfacesItAnswers), so there is no separate class id to hand out.
	EXPECT_EQ (component->getControllerClassId (cid), kNotImplemented);
	FUnknownPtr<IProcessContextRequirements> requirements (component);
	ASSERT_TRUE (requirements);
	// What the rack's transport and musical-context questions read.
	using R = IProcessContextRequirements;
	// Compared as a whole, so asking the host for one item more or fewer fails here.
	EXPECT_EQ (requirements->getProcessContextRequirements (),
	           static_cast<uint32> (R::kNeedSystemTime | R::kNeedContinousTimeSamples | R::kNeedProjectTimeMusic | R::kNeedBarPositionMusic |
	                                R::kNeedCycleMusic | R::kNeedTempo | R::kNeedTimeSignature |
	                                R::kNeedTransportState));
	EXPECT_EQ (plugin->controller ()->setComponentState (nullptr), kNotImplemented);
}

TEST_F (ProcessorTest, SecondInitializeIsRefusedWhateverTheContext)
{
	for (bool nullContext : {true, false})
	{
		SCOPED_TRACE (nullContext ? "null context" : "host context");
		// Made without initialize, because the test's own first call has to be the one that
		// succeeds.
		auto plugin = make ("Ostrel FX 16ch", false);
		IComponent* component = plugin->component ();
		FUnknown* context = nullContext ? nullptr : static_cast<FUnknown*> (plugin->context ());
		ASSERT_EQ (component->initialize (context), kResultOk);
		EXPECT_EQ (component->initialize (context), kResultFalse);
		// Still 8 and not 16: the refused call must not declare the buses a second time. The same
		// goes for the parameters.
		EXPECT_EQ (component->getBusCount (kAudio, kInput), 8);
		EXPECT_EQ (component->getBusCount (kEvent, kOutput), 1);
		EXPECT_EQ (plugin->controller ()->getParameterCount (), tavok::kParameterCount + 1);

		// terminate removes everything; a later initialize declares it all again.
		EXPECT_EQ (component->terminate (), kResultOk);
		EXPECT_EQ (component->getBusCount (kAudio, kOutput), 0);
		EXPECT_EQ (plugin->controller ()->getParameterCount (), 0);
		ASSERT_EQ (component->initialize (context), kResultOk);
		EXPECT_EQ (component->getBusCount (kAudio, kOutput), 8);
		EXPECT_EQ (plugin->controller ()->getParameterCount (), tavok::kParameterCount + 1);
		EXPECT_EQ (component->terminate (), kResultOk);
	}
}

TEST_F (ProcessorTest, InterfacesItAnswers)
{
	auto plugin = make ("Ostrel");
	FUnknown* object = plugin->component ();
	auto answers = [&] (const TUID iid) {
		void* obj = nullptr;
		const tresult result = object->queryInterface (iid, &obj);
		// A successful queryInterface hands out a counted reference; without this release each
		// probe would keep the object alive for good.
		if (obj)
			static_cast<FUnknown*> (obj)->release ();
		return result == kResultOk && obj != nullptr;
	};
	EXPECT_TRUE (answers (FUnknown::iid));
	EXPECT_TRUE (answers (IPluginBase::iid));
	EXPECT_TRUE (answers (IComponent::iid));
	EXPECT_TRUE (answers (IAudioProcessor::iid));
	EXPECT_TRUE (answers (IProcessContextRequirements::iid));
	EXPECT_TRUE (answers (IEditController::iid));
	EXPECT_TRUE (answers (IEditController2::iid));
	EXPECT_TRUE (answers (IUnitInfo::iid));
	EXPECT_TRUE (answers (IMidiMapping::iid));
	EXPECT_TRUE (answers (IDependent::iid));
	// Starts non-null, so the check below shows that a refusal sets the pointer to null.
	void* obj = reinterpret_cast<void*> (0x1);
	EXPECT_EQ (object->queryInterface (IConnectionPoint::iid, &obj), kNoInterface);
	EXPECT_EQ (obj, nullptr);
	EXPECT_EQ (object->queryInterface (IComponent::iid, nullptr), kInvalidArgument);
}

// IMidiMapping is reached through a pointer of its own, at another address than IAudioProcessor,
// yet both must count on one object. With separate counts, a release through one could destroy the
// object while the other still refers to it.
TEST_F (ProcessorTest, MidiMappingSharesTheObjectsCount)
{
	auto plugin = make ("Ostrel");
	IAudioProcessor* processor = plugin->processor ();
	void* obj = nullptr;
	ASSERT_EQ (processor->queryInterface (IMidiMapping::iid, &obj), kResultOk);
	auto* mapping = static_cast<IMidiMapping*> (obj);
	EXPECT_NE (static_cast<void*> (mapping), static_cast<void*> (processor));
	// One count: references taken on either pointer show on the other.
	const uint32 afterQuery = processor->addRef ();
	EXPECT_EQ (mapping->addRef (), afterQuery + 1);
	EXPECT_EQ (mapping->release (), afterQuery);
	EXPECT_EQ (mapping->release (), afterQuery - 1);
	EXPECT_EQ (processor->release (), afterQuery - 2);
}

TEST_F (ProcessorTest, DestroyIsLoggedOnce)
{
	platform::LogCapture log;
	for (const char* cls : kClassNames)
	{
		// Emptied for each class, so the count of 1 below belongs to this class alone.
		log.clear ();
		make (cls).reset ();
		// No rack is installed here: the processor goes once its request has come back empty.
		ASSERT_TRUE (platform::waitUntilIdle (std::chrono::seconds (10)));
		EXPECT_EQ (log.count (tavok::logline::kDestroy), 1u) << cls;
	}
	// Released before initialize too.
	log.clear ();
	// Never initialized, so the log line is expected as soon as the release returns, with no wait
	// for idle.
	make ("Ostrel", false).reset ();
	EXPECT_EQ (log.count (tavok::logline::kDestroy), 1u);
}
