/*
 * Converts text between UTF-8 and the SDK's fixed UTF-16 fields, and builds on that to fill
 * parameter descriptions. Two further helpers bring numbers into 0 to 1: one reports non-finite
 * input as a failure, the other always yields a value.
 */
#include "parameters/Text.h"

#include "pluginterfaces/vst/ivstunits.h"

#include <algorithm>
#include <cmath>

namespace tavok {

void copyToUTF16 (std::string_view utf8, Steinberg::char16* out, Steinberg::int32 capacity)
{
	if (!out || capacity <= 0)
		return;
	Steinberg::int32 n = 0;
	size_t i = 0;
	// One unit stays reserved for the terminator, so a capacity of 1 yields an empty text.
	while (i < utf8.size () && n + 1 < capacity)
	{
		const auto lead = static_cast<unsigned char> (utf8[i]);
		char32_t cp = 0xFFFD;
		size_t extra = 0;
		if (lead < 0x80) { cp = lead; }
		else if ((lead & 0xE0) == 0xC0) { cp = lead & 0x1F; extra = 1; }
		else if ((lead & 0xF0) == 0xE0) { cp = lead & 0x0F; extra = 2; }
		else if ((lead & 0xF8) == 0xF0) { cp = lead & 0x07; extra = 3; }
		++i;
		for (size_t k = 0; k < extra; ++k, ++i)
		{
			// The byte that breaks a sequence is not consumed and is read next as a lead: 0xC3
			// 0x41 gives U+FFFD, then "A".
			if (i >= utf8.size () || (static_cast<unsigned char> (utf8[i]) & 0xC0) != 0x80)
			{
				cp = 0xFFFD;
				break;
			}
			cp = (cp << 6) | (static_cast<unsigned char> (utf8[i]) & 0x3F);
		}
		if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
			cp = 0xFFFD;
		if (cp >= 0x10000)
		{
			// A surrogate pair needs two units besides the terminator; stopping here keeps a cut
			// text from ending in half a pair.
			if (n + 2 >= capacity)
				break;
			// For U+1F600 the remainder is 0xF600, which gives the pair 0xD83D, 0xDE00.
			cp -= 0x10000;
			out[n++] = static_cast<Steinberg::char16> (0xD800 + (cp >> 10));
			out[n++] = static_cast<Steinberg::char16> (0xDC00 + (cp & 0x3FF));
		}
		else
			out[n++] = static_cast<Steinberg::char16> (cp);
	}
	out[n] = 0;
}

std::string toUTF8 (const Steinberg::char16* text, Steinberg::int32 capacity)
{
	std::string utf8;
	for (Steinberg::int32 i = 0; text && i < capacity && text[i]; ++i)
	{
		char32_t cp = static_cast<char16_t> (text[i]);
		// The low half is read only within capacity, and ++i consumes it so that the loop does not
		// visit it again.
		if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < capacity && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
			cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t> (text[++i]) - 0xDC00);
		else if (cp >= 0xD800 && cp <= 0xDFFF)
			cp = 0xFFFD;
		if (cp < 0x80)
			utf8 += static_cast<char> (cp);
		else if (cp < 0x800)
		{
			utf8 += static_cast<char> (0xC0 | (cp >> 6));
			utf8 += static_cast<char> (0x80 | (cp & 0x3F));
		}
		else if (cp < 0x10000)
		{
			utf8 += static_cast<char> (0xE0 | (cp >> 12));
			utf8 += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
			utf8 += static_cast<char> (0x80 | (cp & 0x3F));
		}
		else
		{
			utf8 += static_cast<char> (0xF0 | (cp >> 18));
			utf8 += static_cast<char> (0x80 | ((cp >> 12) & 0x3F));
			utf8 += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
			utf8 += static_cast<char> (0x80 | (cp & 0x3F));
		}
	}
	return utf8;
}

void describeParameter (Steinberg::Vst::ParameterInfo& info, Steinberg::Vst::ParamID id,
                        std::string_view title, Steinberg::int32 flags)
{
	info.id = id;
	copyToUTF16 (title, info.title, 128);
	info.shortTitle[0] = 0;
	copyToUTF16 ("%", info.units, 128);
	info.stepCount = 0;
	info.defaultNormalizedValue = 0.5;
	info.unitId = Steinberg::Vst::kRootUnitId;
	info.flags = flags;
}

bool normalizedFromText (double number, Steinberg::Vst::ParamValue& valueNormalized)
{
	// Checked before clamping because infinity would otherwise become an end of the range; on
	// failure valueNormalized keeps its old value.
	if (!std::isfinite (number))
		return false;
	valueNormalized = std::clamp (number, 0.0, 1.0);
	return true;
}

Steinberg::Vst::ParamValue normalizedWithinRange (Steinberg::Vst::ParamValue value)
{
	// std::clamp alone would hand NaN back, since its comparisons with NaN are false.
	return std::isnan (value) ? 0.0 : std::clamp (value, 0.0, 1.0);
}

} // namespace tavok
