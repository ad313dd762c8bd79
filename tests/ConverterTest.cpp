// The controller's four converters asked, as hosts may ask them, about values
// no parameter holds and texts that name nothing: every kind of parameter on
// every class answers a value or an error, never an exception.
#include "support/BridgeFixture.h"

#include "parameters/ParameterIds.h"

#include "host/Strings.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <limits>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testing_support::ScriptedRack;

namespace {

class ConverterTest : public testing_support::BridgeTest
{
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN ();
constexpr double kInf = std::numeric_limits<double>::infinity ();

enum class Call { text, fromText, toPlain, toNormalized };

struct Kind
{
	const char* name;
	std::vector<ParamID> ids;
};

const Kind kRack {"rack", {1, 7, 32}};
const Kind kMidi {"MIDI", {1000, 1389, 3079}};
// Three programs: index i is normalized i / 2.
const Kind kProgram {"program", {tavok::kProgramParameterId}};
// Below the rack's ids, between the kinds, past the last MIDI id, past the program and the bypass.
const Kind kUnknown {"unknown", {0, 33, 999, 3080, 4002}};

struct Case
{
	const Kind& kind;
	Call call;
	double number;     // the value passed (text, toPlain, toNormalized)
	const char* text;  // the text passed (fromText; null passes none); the text expected (text)
	tresult result;    // text and fromText
	double value;      // the value expected (fromText, toPlain, toNormalized)
};

std::string describe (const Case& c, ParamID id)
{
	static const char* const calls[] = {"getParamStringByValue", "getParamValueByString", "normalizedParamToPlain",
	                                    "plainParamToNormalized"};
	std::string out = std::string (calls[static_cast<int> (c.call)]) + " on " + c.kind.name + " " + std::to_string (id);
	if (c.call == Call::fromText)
		return out + " of " + (c.text ? "\"" + std::string (c.text) + "\"" : std::string ("no text"));
	return out + " of " + std::to_string (c.number);
}

} // namespace

TEST_F (ConverterTest, EveryKindAnswersEveryValueAndTextWithoutThrowing)
{
	const Case cases[] = {
	    // Texts of normalized values. The rack's percentages print any number
	    // as it stands; the other kinds refuse NaN and show the end a value passed.
	    {kRack, Call::text, 0.25, "25.00", kResultOk, 0},
	    {kRack, Call::text, kNaN, "nan", kResultOk, 0},
	    {kRack, Call::text, -0.5, "-50.00", kResultOk, 0},
	    {kRack, Call::text, 1.5, "150.00", kResultOk, 0},
	    {kRack, Call::text, kInf, "inf", kResultOk, 0},
	    {kRack, Call::text, -kInf, "-inf", kResultOk, 0},
	    {kMidi, Call::text, 0.25, "0.2500", kResultOk, 0},
	    {kMidi, Call::text, kNaN, "", kInvalidArgument, 0},
	    {kMidi, Call::text, -0.5, "0.0000", kResultOk, 0},
	    {kMidi, Call::text, 1.5, "1.0000", kResultOk, 0},
	    {kMidi, Call::text, 1e300, "1.0000", kResultOk, 0},  // printed as it stands, its digits would overrun the text field
	    {kMidi, Call::text, kInf, "1.0000", kResultOk, 0},
	    {kMidi, Call::text, -kInf, "0.0000", kResultOk, 0},
	    {kProgram, Call::text, 0.0, "Warm", kResultOk, 0},
	    {kProgram, Call::text, 0.5, "Cold", kResultOk, 0},
	    {kProgram, Call::text, 1.0, "Odd", kResultOk, 0},
	    {kProgram, Call::text, kNaN, "", kInvalidArgument, 0},
	    {kProgram, Call::text, -0.5, "Warm", kResultOk, 0},
	    {kProgram, Call::text, -1e-300, "Warm", kResultOk, 0},
	    {kProgram, Call::text, 1.5, "Odd", kResultOk, 0},
	    {kProgram, Call::text, kInf, "Odd", kResultOk, 0},
	    {kProgram, Call::text, -kInf, "Warm", kResultOk, 0},
	    {kUnknown, Call::text, 0.5, "", kResultFalse, 0},
	    {kUnknown, Call::text, kNaN, "", kInvalidArgument, 0},
	    {kUnknown, Call::text, 1.5, "", kResultFalse, 0},

	    // Values of texts: a text that names nothing leaves the value untouched.
	    {kRack, Call::fromText, 0, "25", kResultTrue, 0.25},
	    {kRack, Call::fromText, 0, "250", kResultTrue, 1.0},
	    {kRack, Call::fromText, 0, "-1e300", kResultTrue, 0.0},
	    {kRack, Call::fromText, 0, "", kResultFalse, 0},
	    {kRack, Call::fromText, 0, "garbage", kResultFalse, 0},
	    {kRack, Call::fromText, 0, "nan", kResultFalse, 0},
	    {kRack, Call::fromText, 0, nullptr, kResultFalse, 0},
	    {kMidi, Call::fromText, 0, "0.25", kResultTrue, 0.25},
	    {kMidi, Call::fromText, 0, "1e300", kResultTrue, 1.0},
	    {kMidi, Call::fromText, 0, "-2", kResultTrue, 0.0},
	    {kMidi, Call::fromText, 0, "", kResultFalse, 0},
	    {kMidi, Call::fromText, 0, "garbage", kResultFalse, 0},
	    {kMidi, Call::fromText, 0, "-inf", kResultFalse, 0},
	    {kMidi, Call::fromText, 0, nullptr, kResultFalse, 0},
	    {kProgram, Call::fromText, 0, "Warm", kResultTrue, 0.0},
	    {kProgram, Call::fromText, 0, "Cold", kResultTrue, 0.5},
	    {kProgram, Call::fromText, 0, "Odd", kResultTrue, 1.0},
	    {kProgram, Call::fromText, 0, "", kResultFalse, 0},
	    {kProgram, Call::fromText, 0, "garbage", kResultFalse, 0},
	    {kProgram, Call::fromText, 0, "cold", kResultFalse, 0},
	    {kProgram, Call::fromText, 0, "1", kResultFalse, 0},  // programs are named, not numbered
	    {kProgram, Call::fromText, 0, "3", kResultFalse, 0},
	    {kProgram, Call::fromText, 0, "nan", kResultFalse, 0},
	    {kProgram, Call::fromText, 0, nullptr, kResultFalse, 0},
	    {kUnknown, Call::fromText, 0, "0.5", kResultFalse, 0},
	    {kUnknown, Call::fromText, 0, nullptr, kResultFalse, 0},

	    // Normalized to plain: NaN is taken as 0, a value outside 0 to 1 as the end it passed.
	    {kRack, Call::toPlain, 0.25, nullptr, 0, 0.25},
	    {kRack, Call::toPlain, kNaN, nullptr, 0, 0.0},
	    {kRack, Call::toPlain, -0.5, nullptr, 0, 0.0},
	    {kRack, Call::toPlain, 1.5, nullptr, 0, 1.0},
	    {kRack, Call::toPlain, kInf, nullptr, 0, 1.0},
	    {kRack, Call::toPlain, -kInf, nullptr, 0, 0.0},
	    {kMidi, Call::toPlain, 0.25, nullptr, 0, 0.25},
	    {kMidi, Call::toPlain, kNaN, nullptr, 0, 0.0},
	    {kMidi, Call::toPlain, -0.5, nullptr, 0, 0.0},
	    {kMidi, Call::toPlain, 1.5, nullptr, 0, 1.0},
	    {kMidi, Call::toPlain, kInf, nullptr, 0, 1.0},
	    {kProgram, Call::toPlain, 0.5, nullptr, 0, 1.0},
	    {kProgram, Call::toPlain, 1.0, nullptr, 0, 2.0},
	    {kProgram, Call::toPlain, kNaN, nullptr, 0, 0.0},
	    {kProgram, Call::toPlain, -0.5, nullptr, 0, 0.0},
	    {kProgram, Call::toPlain, 1.5, nullptr, 0, 2.0},
	    {kProgram, Call::toPlain, kInf, nullptr, 0, 2.0},
	    {kProgram, Call::toPlain, -kInf, nullptr, 0, 0.0},
	    {kUnknown, Call::toPlain, 0.25, nullptr, 0, 0.25},
	    {kUnknown, Call::toPlain, kNaN, nullptr, 0, 0.0},
	    {kUnknown, Call::toPlain, 1.5, nullptr, 0, 1.0},
	    {kUnknown, Call::toPlain, -kInf, nullptr, 0, 0.0},

	    // Plain to normalized: NaN is taken as 0, a value past the range as its end.
	    {kRack, Call::toNormalized, 0.25, nullptr, 0, 0.25},
	    {kRack, Call::toNormalized, kNaN, nullptr, 0, 0.0},
	    {kRack, Call::toNormalized, 1e300, nullptr, 0, 1.0},
	    {kRack, Call::toNormalized, -1e300, nullptr, 0, 0.0},
	    {kRack, Call::toNormalized, kInf, nullptr, 0, 1.0},
	    {kRack, Call::toNormalized, -kInf, nullptr, 0, 0.0},
	    {kMidi, Call::toNormalized, 0.25, nullptr, 0, 0.25},
	    {kMidi, Call::toNormalized, kNaN, nullptr, 0, 0.0},
	    {kMidi, Call::toNormalized, 100, nullptr, 0, 1.0},
	    {kMidi, Call::toNormalized, -kInf, nullptr, 0, 0.0},
	    {kProgram, Call::toNormalized, 1, nullptr, 0, 0.5},
	    {kProgram, Call::toNormalized, 2, nullptr, 0, 1.0},
	    {kProgram, Call::toNormalized, kNaN, nullptr, 0, 0.0},
	    {kProgram, Call::toNormalized, 3, nullptr, 0, 1.0},
	    {kProgram, Call::toNormalized, 1e300, nullptr, 0, 1.0},
	    {kProgram, Call::toNormalized, -1, nullptr, 0, 0.0},
	    {kProgram, Call::toNormalized, kInf, nullptr, 0, 1.0},
	    {kProgram, Call::toNormalized, -kInf, nullptr, 0, 0.0},
	    {kUnknown, Call::toNormalized, 0.25, nullptr, 0, 0.25},
	    {kUnknown, Call::toNormalized, kNaN, nullptr, 0, 0.0},
	    {kUnknown, Call::toNormalized, 7, nullptr, 0, 1.0},
	    {kUnknown, Call::toNormalized, -kInf, nullptr, 0, 0.0},
	};

	ScriptedRack::instance ().setFactoryPresets ({"Warm", "Cold", "Odd"});
	for (const char* className : {"Ostrel", "Ostrel FX", "Ostrel 16ch", "Ostrel FX 16ch"})
	{
		SCOPED_TRACE (className);
		host::Plugin& plugin = make (className);
		IEditController* controller = plugin.controller ();
		// The first read declares the program list, as a host's first scan does.
		ASSERT_EQ (controller->getParameterCount (), tavok::kParameterCount + 1);
		for (const Case& c : cases)
			for (ParamID id : c.kind.ids)
			{
				SCOPED_TRACE (describe (c, id));
				switch (c.call)
				{
					case Call::text:
					{
						String128 text {};
						tresult result = kInternalError;
						EXPECT_NO_THROW (result = controller->getParamStringByValue (id, c.number, text));
						EXPECT_EQ (result, c.result);
						if (result == kResultOk)
							EXPECT_EQ (host::toUTF8 (text), c.text);
						break;
					}
					case Call::fromText:
					{
						std::u16string text = host::toUTF16 (c.text ? c.text : "");
						TChar* passed = c.text ? reinterpret_cast<TChar*> (text.data ()) : nullptr;
						ParamValue value = 0.777;
						tresult result = kInternalError;
						EXPECT_NO_THROW (result = controller->getParamValueByString (id, passed, value));
						EXPECT_EQ (result, c.result);
						EXPECT_EQ (value, c.result == kResultTrue ? c.value : 0.777);
						break;
					}
					case Call::toPlain:
					{
						ParamValue value = kNaN;
						EXPECT_NO_THROW (value = controller->normalizedParamToPlain (id, c.number));
						EXPECT_EQ (value, c.value);
						break;
					}
					case Call::toNormalized:
					{
						ParamValue value = kNaN;
						EXPECT_NO_THROW (value = controller->plainParamToNormalized (id, c.number));
						EXPECT_EQ (value, c.value);
						break;
					}
				}
			}
		// No text field to fill is refused before any parameter is looked at.
		for (ParamID id : {ParamID {7}, ParamID {tavok::kFirstMIDIParameterId}, tavok::kProgramParameterId, ParamID {999}})
		{
			tresult result = kInternalError;
			EXPECT_NO_THROW (result = controller->getParamStringByValue (id, 0.5, nullptr));
			EXPECT_EQ (result, kInvalidArgument) << id;
		}
	}
}
