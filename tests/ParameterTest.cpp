// The 2113 parameters, their texts and the MIDI controller mapping, through the module.
#include "support/Bundle.h"

#include "host/Strings.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Checks the parameters the loaded module presents to a host: their order and ids, conversion
// between text and value, clamping of applied values, and the mapping from MIDI channel and
// controller to parameter. Each test gets its own loaded module and one initialized Ostrel
// instance, reached through controller (), the plugin helpers or a queried interface. The plugin
// is built from the module, so module is declared first; members are destroyed in reverse, which
// releases the instance before its module goes.
class ParameterTest : public ::testing::Test
{
protected:
	std::unique_ptr<host::Module> module = testing_support::loadBundle ();
	std::unique_ptr<host::Plugin> plugin = [this] {
		auto p = std::make_unique<host::Plugin> (*module, module->findClass ("Ostrel"));
		p->initialize ();
		return p;
	}();
	IEditController* controller () { return plugin->controller (); }
};

} // namespace

// Works from the back of the list: the two special entries are checked and popped, which leaves 32
// rack parameters followed by 16 * 130 = 2080 MIDI ones for the loop. 32 + 2080 + 2 makes the
// 2114.
TEST_F (ParameterTest, CountOrderIdsTitlesAndFlags)
{
	auto params = plugin->parameters ();
	// Last, the rack's factory presets as a program list (its own tests tell the rest).
	ASSERT_EQ (params.size (), 2114u);
	EXPECT_EQ (params.back ().id, 4000u);
	EXPECT_EQ (params.back ().title, "Factory Presets");
	EXPECT_EQ (params.back ().flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsProgramChange);
	params.pop_back ();
	// Before it, the bypass hosts switch the plug-in off with.
	EXPECT_EQ (params.back ().id, 4001u);
	EXPECT_EQ (params.back ().title, "Bypass");
	EXPECT_EQ (params.back ().flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass);
	EXPECT_EQ (params.back ().stepCount, 1);
	EXPECT_EQ (params.back ().defaultNormalizedValue, 0.0);
	EXPECT_EQ (params.back ().units, "");
	EXPECT_EQ (plugin->parameterText (4001, 0.0), "Off");
	EXPECT_EQ (plugin->parameterText (4001, 1.0), "On");
	params.pop_back ();
	for (size_t i = 0; i < params.size (); ++i)
	{
		const host::ParameterRecord& p = params[i];
		SCOPED_TRACE (i);
		EXPECT_EQ (p.units, "%");
		EXPECT_EQ (p.stepCount, 0);
		// The default in the info is 0.5 for the MIDI parameters too, although their current value
		// reads 0.0 below.
		EXPECT_EQ (p.defaultNormalizedValue, 0.5);
		if (i < 32)
		{
			EXPECT_EQ (p.id, i + 1);
			EXPECT_EQ (p.title, "Parameter " + std::to_string (i + 1));
			EXPECT_EQ (p.flags, ParameterInfo::kCanAutomate);
		}
		else
		{
			const size_t midiIndex = i - 32;
			EXPECT_EQ (p.id, 1000 + midiIndex);
			EXPECT_EQ (p.title, "__MIDI " + std::to_string (midiIndex));
			EXPECT_EQ (p.flags, ParameterInfo::kIsHidden);
			// Rack parameters take the rack's values when it arrives (RackTest); these mirror nothing.
			EXPECT_EQ (controller ()->getParamNormalized (p.id), 0.0);
		}
	}
	// Channel 2, controller 129 (pitch bend).
	EXPECT_EQ (params[32 + 2 * 130 + 129].id, 1389u);
	EXPECT_EQ (params[32 + 2 * 130 + 129].title, "__MIDI 389");
	EXPECT_EQ (params.back ().id, 3079u);
	EXPECT_EQ (params.back ().title, "__MIDI 2079");

	ParameterInfo info {};
	ASSERT_EQ (controller ()->getParameterInfo (6, info), kResultTrue);
	EXPECT_EQ (info.unitId, kRootUnitId);
	EXPECT_EQ (host::toUTF8 (info.shortTitle), "");
}

// The text is the value times 100 with two decimals, so 0.33333 gives 33.33. Formatting does not
// clamp: -0.1 comes out as -10.00, whereas text turned into a value is held within 0 to 1.
TEST_F (ParameterTest, RackParameterTexts)
{
	struct Case { double value; const char* text; };
	for (const Case& c : {Case {0.5, "50.00"}, Case {0.0, "0.00"}, Case {1.0, "100.00"}, Case {0.125, "12.50"},
	                      Case {0.33333, "33.33"}, Case {-0.1, "-10.00"}})
	{
		EXPECT_EQ (plugin->parameterText (7, c.value), c.text) << c.value;
	}
	// A host asking with a value no parameter holds still gets a defined text.
	EXPECT_FALSE (plugin->parameterText (7, std::numeric_limits<double>::quiet_NaN ()).empty ());
	// Ids 33 to 999 lie between the rack's 1 to 32 and the MIDI block at 1000; an unknown id gives
	// an empty text.
	EXPECT_EQ (plugin->parameterText (33, 0.5), "") << "no parameter 33";
}

// Text is read as a percentage, with a dot or a comma as decimal mark, and the result is clamped:
// 250 would be 2.5 and ends at 1.0. Text without a finite number is refused instead; 1e400 belongs
// there because it is beyond the range of a double.
TEST_F (ParameterTest, RackParameterFromText)
{
	struct Case { const char* text; bool ok; double value; };
	const Case cases[] = {
	    {"50", true, 0.5},
	    {"12,5", true, 0.125},
	    {"12.5", true, 0.125},
	    {"100", true, 1.0},
	    {"  75 %", true, 0.75},
	    {"level 25", true, 0.25},  // a leading part that starts no number is skipped
	    {"250", true, 1.0},        // a text never names a value outside 0 to 1
	    {"-20", true, 0.0},
	    {"abc", false, 0},
	    {"", false, 0},
	    {"nan", false, 0},
	    {"NaN", false, 0},
	    {"inf", false, 0},
	    {"-infinity", false, 0},
	    {"1e400", false, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.text);
		std::u16string text = host::toUTF16 (c.text);
		// No accepted case yields 0.777, so finding it afterwards shows that a refusal wrote
		// nothing.
		ParamValue value = 0.777;
		const tresult result = controller ()->getParamValueByString (5, reinterpret_cast<TChar*> (text.data ()), value);
		if (c.ok)
		{
			EXPECT_EQ (result, kResultTrue);
			EXPECT_DOUBLE_EQ (value, c.value);
		}
		else
		{
			EXPECT_EQ (result, kResultFalse);
			EXPECT_EQ (value, 0.777) << "left untouched";
		}
	}
}

// Unlike with the rack parameters, the number is the normalized value itself: 1 means 1.0 here but
// would mean 0.01 there. A finite number, however large, is clamped, so 1e300 gives 1.0, while
// infinities are refused.
TEST_F (ParameterTest, MidiParameterFromText)
{
	// The normalized value as text, through the SDK's scan, kept within 0 to 1.
	struct Case { const char* text; bool ok; double value; };
	const Case cases[] = {
	    {"0.25", true, 0.25}, {"1", true, 1.0}, {"150", true, 1.0}, {"-3", true, 0.0}, {"1e300", true, 1.0},
	    {"nan", false, 0},    {"inf", false, 0}, {"-inf", false, 0}, {"abc", false, 0}, {"", false, 0},
	};
	for (ParamID id : {ParamID {1000}, ParamID {1389}, ParamID {3079}})
		for (const Case& c : cases)
		{
			SCOPED_TRACE (std::string (c.text) + " on " + std::to_string (id));
			std::u16string text = host::toUTF16 (c.text);
			ParamValue value = 0.777;
			const tresult result = controller ()->getParamValueByString (id, reinterpret_cast<TChar*> (text.data ()), value);
			EXPECT_EQ (result, c.ok ? kResultTrue : kResultFalse);
			EXPECT_DOUBLE_EQ (value, c.ok ? c.value : 0.777);
		}
}

TEST_F (ParameterTest, ValuesClampWhenApplied)
{
	EXPECT_EQ (controller ()->setParamNormalized (3, 2.5), kResultTrue);
	EXPECT_EQ (controller ()->getParamNormalized (3), 1.0);
	EXPECT_EQ (controller ()->setParamNormalized (3, -1.0), kResultTrue);
	EXPECT_EQ (controller ()->getParamNormalized (3), 0.0);
	EXPECT_EQ (controller ()->setParamNormalized (3, 0.25), kResultTrue);
	EXPECT_EQ (controller ()->getParamNormalized (3), 0.25);
	EXPECT_EQ (controller ()->setParamNormalized (999, 0.25), kResultFalse);
	for (double bad : {std::numeric_limits<double>::quiet_NaN (), std::numeric_limits<double>::infinity (),
	                   -std::numeric_limits<double>::infinity ()})
	{
		EXPECT_EQ (controller ()->setParamNormalized (3, bad), kInvalidArgument);
		EXPECT_EQ (controller ()->getParamNormalized (3), 0.25);
		EXPECT_EQ (controller ()->setParamNormalized (1500, bad), kInvalidArgument);
		EXPECT_EQ (controller ()->getParamNormalized (1500), 0.0);
	}
}

// The id is 1000 + channel * 130 + controller: channel 15 with aftertouch, controller 128, gives
// 1000 + 1950 + 128 = 3078. Channels outside 0 to 15 and controllers outside 0 to 129 are refused.
TEST_F (ParameterTest, MidiControllerMapping)
{
	FUnknownPtr<IMidiMapping> mapping (plugin->component ());
	ASSERT_TRUE (mapping);
	struct Case { int32 bus; int16 channel; CtrlNumber controller; tresult result; ParamID id; };
	const Case cases[] = {
	    {0, 0, 7, kResultTrue, 1007},
	    {0, 15, kAfterTouch, kResultTrue, 3078},
	    {0, 0, kPitchBend, kResultTrue, 1129},
	    {0, 2, kPitchBend, kResultTrue, 1389},
	    {0, 15, 127, kResultTrue, 3077},
	    {1, 0, 7, kResultTrue, 1007},  // every bus maps onto the same parameters
	    {5, 9, 64, kResultTrue, 1000 + 9 * 130 + 64},
	    {0, 0, kCountCtrlNumber, kResultFalse, 0},
	    {0, 0, kCtrlProgramChange, kResultFalse, 0},
	    {0, 0, kCtrlPolyPressure, kResultFalse, 0},
	    {0, 0, -1, kResultFalse, 0},
	    {0, 16, 7, kResultFalse, 0},
	    {0, -1, 7, kResultFalse, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::to_string (c.channel) + "/" + std::to_string (c.controller));
		// Starts as a number that is no parameter's id, to show that a refused query leaves the
		// output alone.
		ParamID id = 424242;
		EXPECT_EQ (mapping->getMidiControllerAssignment (c.bus, c.channel, c.controller, id), c.result);
		EXPECT_EQ (id, c.result == kResultTrue ? c.id : 424242u);
	}
	// Every answered id is a registered parameter.
	for (int16 channel = 0; channel < 16; ++channel)
		for (CtrlNumber cc = 0; cc < kCountCtrlNumber; ++cc)
		{
			ParamID id = 0;
			ASSERT_EQ (mapping->getMidiControllerAssignment (0, channel, cc, id), kResultTrue);
			ParameterInfo info {};
			// Turns the id back into a list position: the MIDI block starts behind the 32 rack
			// parameters, so 1007 is found at 39. This ties the mapping to the order checked in
			// CountOrderIdsTitlesAndFlags.
			ASSERT_EQ (controller ()->getParameterInfo (static_cast<int32> (32 + id - 1000), info), kResultTrue);
			ASSERT_EQ (info.id, id);
		}
}
