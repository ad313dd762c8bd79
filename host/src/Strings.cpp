/*
 * Converts between the SDK's zero-terminated UTF-16 and UTF-8, one code point at a time. Malformed
 * sequences are replaced by U+FFFD instead of stopping the conversion.
 */
#include "host/Strings.h"

namespace host {

std::string toUTF8 (const Steinberg::char16* text)
{
	std::string out;
	if (!text)
		return out;
	while (*text)
	{
		char32_t cp = *text++;
		// Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. Looking
		// ahead stays inside the text, since the terminator is not a low surrogate.
		if (cp >= 0xD800 && cp <= 0xDBFF && *text >= 0xDC00 && *text <= 0xDFFF)
			cp = 0x10000 + ((cp - 0xD800) << 10) + (*text++ - 0xDC00);
		else if (cp >= 0xD800 && cp <= 0xDFFF)
			cp = 0xFFFD;
		if (cp < 0x80)
			out += static_cast<char> (cp);
		else if (cp < 0x800)
		{
			out += static_cast<char> (0xC0 | (cp >> 6));
			out += static_cast<char> (0x80 | (cp & 0x3F));
		}
		else if (cp < 0x10000)
		{
			out += static_cast<char> (0xE0 | (cp >> 12));
			out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
			out += static_cast<char> (0x80 | (cp & 0x3F));
		}
		else
		{
			out += static_cast<char> (0xF0 | (cp >> 18));
			out += static_cast<char> (0x80 | ((cp >> 12) & 0x3F));
			out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
			out += static_cast<char> (0x80 | (cp & 0x3F));
		}
	}
	return out;
}

std::u16string toUTF16 (std::string_view utf8)
{
	std::u16string out;
	size_t i = 0;
	while (i < utf8.size ())
	{
		const auto lead = static_cast<unsigned char> (utf8[i++]);
		// Stays in force for a lead byte that matches no pattern below, such as a stray
		// continuation byte.
		char32_t cp = 0xFFFD;
		size_t extra = 0;
		if (lead < 0x80) { cp = lead; }
		else if ((lead & 0xE0) == 0xC0) { cp = lead & 0x1F; extra = 1; }
		else if ((lead & 0xF0) == 0xE0) { cp = lead & 0x0F; extra = 2; }
		else if ((lead & 0xF8) == 0xF0) { cp = lead & 0x07; extra = 3; }
		for (size_t k = 0; k < extra; ++k, ++i)
		{
			// The byte that breaks a sequence is not consumed, so it is decoded next as a lead
			// byte of its own.
			if (i >= utf8.size () || (static_cast<unsigned char> (utf8[i]) & 0xC0) != 0x80)
			{
				cp = 0xFFFD;
				break;
			}
			cp = (cp << 6) | (static_cast<unsigned char> (utf8[i]) & 0x3F);
		}
		if (cp >= 0x10000 && cp <= 0x10FFFF)
		{
			// Splits into a pair: 0x1F600 leaves 0xF600, whose upper bits give D83D and lower ten
			// DE00.
			cp -= 0x10000;
			out += static_cast<char16_t> (0xD800 + (cp >> 10));
			out += static_cast<char16_t> (0xDC00 + (cp & 0x3FF));
		}
		else
			out += static_cast<char16_t> (cp > 0x10FFFF ? 0xFFFD : cp);
	}
	return out;
}

} // namespace host
