// The note expressions a unit that declares MPE takes (MPEZone turns them
// into its member channels' messages), and the physical controls hosts map
// onto them. A unit without MPE offers none.
#include "processor/OstrelVST3BridgeProcessor.h"

#include "audiounit/MPEZone.h"
#include "parameters/Text.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// One row of the table below; its position there is the index the host asks by. The default is
// normalized like every value here, so 0.5 rests a bipolar type at its centre.
struct Offered
{
	NoteExpressionTypeID id;
	const char* title;
	const char* shortTitle;
	const char* units;
	double defaultValue;
	int32 flags;
};

// Tuning first: hosts give a pitch gesture the first bipolar type.
constexpr Offered kOffered[] = {
    {kTuningTypeID, "Tuning", "Tun", "st", 0.5, NoteExpressionTypeInfo::kIsBipolar},
    {kVolumeTypeID, "Volume", "Vol", "%", 1.0, NoteExpressionTypeInfo::kIsAbsolute},
    {kPanTypeID, "Pan", "Pan", "%", 0.5, NoteExpressionTypeInfo::kIsBipolar | NoteExpressionTypeInfo::kIsAbsolute},
    {kBrightnessTypeID, "Brightness", "Bri", "%", 0.5, NoteExpressionTypeInfo::kIsAbsolute},
    {kExpressionTypeID, "Expression", "Exp", "%", 1.0, NoteExpressionTypeInfo::kIsAbsolute},
    {kPressureTypeID, "Pressure", "Prs", "%", 0.0, NoteExpressionTypeInfo::kIsAbsolute},
};

// Scans the table for the id and points into it, so the result stays valid for good; null means
// the type is not offered.
const Offered* offered (NoteExpressionTypeID id)
{
	for (const Offered& o : kOffered)
		if (o.id == id)
			return &o;
	return nullptr;
}

} // namespace

// The other queries call this as their gate: a count of 0 makes them refuse the bus and channel as
// well.
int32 PLUGIN_API OstrelVST3BridgeProcessor::getNoteExpressionCount (int32 busIndex, int16 channel)
{
	// MPE's notes come on the master channel of the one event input.
	if (!attributes.noteExpressionsOffered () || busIndex != 0 || channel != 0)
		return 0;
	return static_cast<int32> (std::size (kOffered));
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getNoteExpressionInfo (int32 busIndex, int16 channel, int32 index, NoteExpressionTypeInfo& info)
{
	// With a count of 0 no index passes, so this one test also covers a unit without MPE and a
	// wrong bus or channel.
	if (index < 0 || index >= getNoteExpressionCount (busIndex, channel))
		return kInvalidArgument;
	const Offered& o = kOffered[index];
	// Starts from an empty record, so nothing the host left in it survives in fields not set
	// below.
	info = NoteExpressionTypeInfo {};
	info.typeId = o.id;
	copyToUTF16 (o.title, info.title, 128);
	copyToUTF16 (o.shortTitle, info.shortTitle, 128);
	copyToUTF16 (o.units, info.units, 128);
	info.unitId = kRootUnitId;
	info.valueDesc.defaultValue = o.defaultValue;
	info.valueDesc.minimum = 0.0;
	info.valueDesc.maximum = 1.0;
	// Zero steps means a continuous value.
	info.valueDesc.stepCount = 0;
	info.associatedParameterId = kNoParamId;
	info.flags = o.flags;
	return kResultOk;
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getNoteExpressionStringByValue (int32 busIndex, int16 channel, NoteExpressionTypeID id,
                                                                              NoteExpressionValue value, String128 string)
{
	// NaN has to be refused here, because both comparisons of the clamp below are false for it and
	// would let it through.
	if (!string || getNoteExpressionCount (busIndex, channel) == 0 || !offered (id) || !std::isfinite (value))
		return kResultFalse;
	const double clamped = value < 0 ? 0 : value > 1 ? 1 : value;
	char text[64];
	// Tuning spans 240 semitones centred on 0.5: 0.55 reads "12.00" and 0 reads "-120.00". The
	// other types read as percent, 0.5 as "50.0".
	if (id == kTuningTypeID)
		std::snprintf (text, sizeof text, "%.2f", (clamped - 0.5) * 240.0);
	else
		std::snprintf (text, sizeof text, "%.1f", clamped * 100.0);
	copyToUTF16 (text, string, 128);
	return kResultOk;
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getNoteExpressionValueByString (int32 busIndex, int16 channel, NoteExpressionTypeID id,
                                                                              const TChar* string, NoteExpressionValue& value)
{
	if (!string || getNoteExpressionCount (busIndex, channel) == 0 || !offered (id))
		return kResultFalse;
	const std::string text = toUTF8 (string, 128);
	char* end = nullptr;
	const double number = std::strtod (text.c_str (), &end);
	// No number at the start of the text leaves end where it began. Text after the number is
	// ignored, so "12 st" reads as 12; "inf" and "nan" parse, but are refused as not finite.
	if (end == text.c_str () || !std::isfinite (number))
		return kResultFalse;
	// The inverse of the formatting above: 12 semitones give 12 / 240 + 0.5 = 0.55, and 50 percent
	// gives 0.5. Numbers beyond the range are clamped, so 150 percent becomes 1.
	const double normalized = id == kTuningTypeID ? number / 240.0 + 0.5 : number / 100.0;
	value = normalized < 0 ? 0 : normalized > 1 ? 1 : normalized;
	return kResultOk;
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::getPhysicalUIMapping (int32 busIndex, int16 channel, PhysicalUIMapList& list)
{
	// An empty list may come with a null map; a null map with a count is refused before the loop
	// would read it.
	if (getNoteExpressionCount (busIndex, channel) == 0 || (list.count > 0 && !list.map))
		return kResultFalse;
	for (uint32 i = 0; i < list.count; ++i)
	{
		// The host names the physical control, and the answer is written into the same entry. Each
		// type assigned here must also be in kOffered.
		PhysicalUIMap& entry = list.map[i];
		switch (entry.physicalUITypeID)
		{
			case kPUIXMovement: entry.noteExpressionTypeID = kTuningTypeID; break;
			case kPUIYMovement: entry.noteExpressionTypeID = kBrightnessTypeID; break;
			case kPUIPressure: entry.noteExpressionTypeID = kPressureTypeID; break;
			// Overwrites whatever the entry held, so a control without a mapping is told apart
			// from a mapped one.
			default: entry.noteExpressionTypeID = kInvalidTypeID; break;
		}
	}
	return kResultTrue;
}

} // namespace tavok
