// The unit's factory presets as the host's program list, through the built
// module with a scripted unit.
#include "support/BridgeFixture.h"
#include "support/StateStreams.h"

#include "parameters/ParameterIds.h"
#include "processor/LogLines.h"

#include "host/ComponentHandler.h"

#include "OstrelPlatform/Foundation/NSNumber.h"

#include "pluginterfaces/vst/ivstunits.h"

#include <algorithm>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testing_support::BridgeTest;
using testing_support::ScriptedRack;

namespace {

constexpr ParamID kProgramId = tavok::kProgramParameterId;

std::string utf8 (const char16* text)
{
	std::string out;
	for (; *text; ++text)
		out += static_cast<char> (*text);
	return out;
}

size_t countOf (const std::vector<std::string>& calls, const std::string& call)
{
	return static_cast<size_t> (std::count (calls.begin (), calls.end (), call));
}

} // namespace

TEST_F (BridgeTest, FactoryPresetsAreTheProgramList)
{
	ScriptedRack::instance ().setFactoryPresets ({"Warm", "Cold", "Odd"});
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
	host::Plugin& plugin = make ("Ostrel");
	auto* handler = new host::ComponentHandler;
	plugin.controller ()->setComponentHandler (handler);
	// The host reads the parameters while the unit is still on its way: the read waits for it.
	std::thread late ([] {
		std::this_thread::sleep_for (std::chrono::milliseconds (100));
		ScriptedRack::instance ().release ();
	});
	EXPECT_EQ (plugin.controller ()->getParameterCount (), tavok::kParameterCount + 1);
	late.join ();

	FUnknownPtr<IUnitInfo> units (plugin.controller ());
	ASSERT_TRUE (units);
	ASSERT_EQ (units->getUnitCount (), 1);
	UnitInfo unitInfo {};
	ASSERT_EQ (units->getUnitInfo (0, unitInfo), kResultTrue);
	EXPECT_EQ (unitInfo.id, kRootUnitId);
	EXPECT_EQ (unitInfo.programListId, static_cast<ProgramListID> (kProgramId));
	ASSERT_EQ (units->getProgramListCount (), 1);
	ProgramListInfo list {};
	ASSERT_EQ (units->getProgramListInfo (0, list), kResultTrue);
	EXPECT_EQ (list.id, unitInfo.programListId);
	ASSERT_EQ (list.programCount, 3);
	std::vector<std::string> names;
	for (int32 i = 0; i < 3; ++i)
	{
		String128 name {};
		EXPECT_EQ (units->getProgramName (list.id, i, name), kResultTrue);
		names.push_back (utf8 (name));
	}
	EXPECT_EQ (names, (std::vector<std::string> {"Warm", "Cold", "Odd"}));
	ParameterInfo info {};
	ASSERT_EQ (plugin.controller ()->getParameterInfo (tavok::kParameterCount, info), kResultOk);
	EXPECT_EQ (info.id, kProgramId);
	EXPECT_TRUE (info.flags & ParameterInfo::kIsProgramChange);
	EXPECT_TRUE (info.flags & ParameterInfo::kIsList);
	EXPECT_EQ (info.stepCount, 2);
	EXPECT_EQ (info.unitId, kRootUnitId);

	// Choosing a program sets the unit's preset (by its number); its values
	// follow, and the host hears of them at its next call that may call back.
	auto unit = this->unit ();
	ASSERT_TRUE (unit);
	handler->clear ();
	ASSERT_EQ (plugin.controller ()->setParamNormalized (kProgramId, 0.5), kResultOk);
	EXPECT_EQ (countOf (unit->calls (), "setCurrentPreset 20"), 1u);
	EXPECT_NEAR (plugin.controller ()->getParamNormalized (1), 0.20, 1e-6);
	EXPECT_TRUE (handler->edits ().empty ()) << "nothing from inside setParamNormalized";
	callThatMayCallBack (plugin);
	ASSERT_FALSE (handler->edits ().empty ());
	EXPECT_EQ (static_cast<int32> (handler->edits ().back ().value), kParamValuesChanged);
	// The same program again is what the host read: the unit's values stay.
	ASSERT_EQ (plugin.controller ()->setParamNormalized (kProgramId, 0.5), kResultOk);
	EXPECT_EQ (countOf (unit->calls (), "setCurrentPreset 20"), 1u);
	ASSERT_EQ (plugin.controller ()->setParamNormalized (kProgramId, 1.0), kResultOk);
	EXPECT_EQ (countOf (unit->calls (), "setCurrentPreset 30"), 1u);
	EXPECT_NEAR (plugin.controller ()->getParamNormalized (kProgramId), 1.0, 1e-9);

	// The render path passes a program change to neither the unit's parameters nor its presets.
	activate (plugin);
	host::ProcessBuffers buffers (plugin.component (), 512);
	buffers.inputChanges ().add (kProgramId, 0, 0.0);
	buffers.inputChanges ().add (2, 0, 0.5);
	ASSERT_EQ (plugin.processor ()->process (buffers.data (512)), kResultOk);
	const auto scheduled = unit->parameters.all ();
	ASSERT_EQ (scheduled.size (), 1u);
	EXPECT_EQ (scheduled[0].address, 2u);
	EXPECT_EQ (countOf (unit->calls (), "setCurrentPreset 10"), 0u);
	plugin.component ()->setActive (false);
	plugin.controller ()->setComponentHandler (nullptr);
	handler->release ();
}

TEST_F (BridgeTest, TheProgramListIsDecidedOncePerInitialization)
{
	// A unit without presets: no list.
	{
		host::Plugin& plugin = make ("Ostrel FX");
		EXPECT_EQ (plugin.controller ()->getParameterCount (), tavok::kParameterCount);
		FUnknownPtr<IUnitInfo> units (plugin.controller ());
		EXPECT_EQ (units->getUnitCount (), 0);
		EXPECT_EQ (units->getProgramListCount (), 0);
	}
	// A unit later than the host's read leaves the list as the host read it,
	// and says so; the next initialization has it.
	ScriptedRack::instance ().setFactoryPresets ({"Only"});
	ScriptedRack::instance ().setDelivery (ScriptedRack::Delivery::held);
	host::Plugin& plugin = make ("Ostrel FX");
	EXPECT_EQ (plugin.controller ()->getParameterCount (), tavok::kParameterCount);
	// The waits for one unit share one limit: a restore after the read
	// that gave up keeps its state for the unit at once.
	const auto start = std::chrono::steady_clock::now ();
	const auto state = testing_support::stream (
	    platform::NSDictionary::dictionaryWithEntries ({{"p3", platform::NSNumber::numberWithDouble (40)}}).get ());
	ASSERT_EQ (testing_support::restore (plugin, state), kResultOk);
	EXPECT_LT (std::chrono::steady_clock::now () - start, std::chrono::seconds (1)) << "a second wait";
	ScriptedRack::instance ().release ();
	ASSERT_TRUE (unit ());
	EXPECT_NEAR (plugin.controller ()->getParamNormalized (3), 0.4, 1e-6) << "the pending state reached the unit";
	EXPECT_EQ (plugin.controller ()->getParameterCount (), tavok::kParameterCount);
	EXPECT_EQ (log.count (tavok::logline::kPresetsTooLate), 1u);
	plugin.component ()->terminate ();
	ASSERT_EQ (plugin.component ()->initialize (static_cast<FUnknown*> (plugin.context ())), kResultOk);
	EXPECT_EQ (plugin.controller ()->getParameterCount (), tavok::kParameterCount + 1);
	ParameterInfo info {};
	ASSERT_EQ (plugin.controller ()->getParameterInfo (tavok::kParameterCount, info), kResultOk);
	EXPECT_EQ (info.stepCount, 0) << "one program";
}
