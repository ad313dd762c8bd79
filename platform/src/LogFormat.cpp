/*
 * Turns a printf format and its argument list into a string by walking the format once. Literal
 * text is copied, and each conversion is rebuilt as a small spec of its own that one snprintf call
 * renders. The arguments are pulled by hand with va_arg, so each conversion must read the type the
 * caller passed, in order, or the later ones are misread. Objects are printed through their
 * description as if they were strings.
 */
#include "LogFormat.h"

#include "OstrelPlatform/Foundation/NSObject.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>

namespace platform {

namespace {

enum class Length { none, hh, h, l, ll, j, z, t, L };

// T must be exactly the type that spec names, since snprintf reads the value through its own
// variable arguments.
template <typename T>
void appendFormatted (std::string& out, const std::string& spec, T value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	char small[256];
	// snprintf returns the full length without the terminator, even when it had to cut: 255 still
	// fits the buffer, 256 takes the heap path below.
	int n = std::snprintf (small, sizeof small, spec.c_str (), value);
	// A negative result is an encoding error, for example a wide string that the locale cannot
	// convert; the conversion then adds nothing.
	if (n < 0)
		return;
	if (static_cast<size_t> (n) < sizeof small)
	{
		// Appending by length keeps a zero byte printed by %c.
		out.append (small, static_cast<size_t> (n));
		return;
	}
	// One byte more than the text, for the terminator that snprintf writes; the resize below drops
	// it again.
	std::string big (static_cast<size_t> (n) + 1, '\0');
	std::snprintf (big.data (), big.size (), spec.c_str (), value);
#pragma GCC diagnostic pop
	big.resize (static_cast<size_t> (n));
	out += big;
}

// The list is taken by reference so that each va_arg here also moves the caller's position
// forward.
void appendInteger (std::string& out, const std::string& spec, Length length, bool isSigned,
                    va_list& args)
{
	if (isSigned)
	{
		switch (length)
		{
			case Length::l: appendFormatted (out, spec, va_arg (args, long)); return;
			case Length::ll: appendFormatted (out, spec, va_arg (args, long long)); return;
			case Length::j: appendFormatted (out, spec, va_arg (args, intmax_t)); return;
			case Length::z: appendFormatted (out, spec, va_arg (args, ptrdiff_t)); return;
			case Length::t: appendFormatted (out, spec, va_arg (args, ptrdiff_t)); return;
			// Char and short arrive promoted to int. The length left in the spec narrows them
			// again: 300 with %hhd prints 44.
			default: appendFormatted (out, spec, va_arg (args, int)); return;
		}
	}
	switch (length)
	{
		case Length::l: appendFormatted (out, spec, va_arg (args, unsigned long)); return;
		case Length::ll: appendFormatted (out, spec, va_arg (args, unsigned long long)); return;
		case Length::j: appendFormatted (out, spec, va_arg (args, uintmax_t)); return;
		case Length::z: appendFormatted (out, spec, va_arg (args, size_t)); return;
		case Length::t: appendFormatted (out, spec, va_arg (args, size_t)); return;
		default: appendFormatted (out, spec, va_arg (args, unsigned int)); return;
	}
}

// The apostrophe is the POSIX flag for grouping thousands.
bool isFlag (char c)
{
	return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\'';
}

bool isDigit (char c)
{
	return c >= '0' && c <= '9';
}

} // namespace

std::string formatLogMessage (const char* format, va_list argsIn)
{
	std::string out;
	if (!format)
		return out;
	va_list args;
	// The copy leaves the caller's list where it was. It is also a true va_list, which can be
	// passed on by reference; a va_list parameter may have decayed to a pointer.
	va_copy (args, argsIn);
	const char* p = format;
	while (*p)
	{
		if (*p != '%')
		{
			out += *p++;
			continue;
		}
		// Remembers the percent sign, so that an unfinished or unknown conversion can be printed
		// raw.
		const char* start = p++;
		if (*p == '%')
		{
			out += '%';
			++p;
			continue;
		}
		// Width and precision given as '*' are read here and written into the
		// spec as numbers, so each conversion is formatted with one argument.
		std::string spec = "%";
		while (isFlag (*p))
			spec += *p++;
		if (*p == '*')
		{
			// A negative width needs no special case: -5 puts "-5" into the spec, which snprintf
			// reads as left-aligned with width 5.
			spec += std::to_string (va_arg (args, int));
			++p;
		}
		else
			while (isDigit (*p))
				spec += *p++;
		if (*p == '.')
		{
			spec += *p++;
			if (*p == '*')
			{
				int precision = va_arg (args, int);
				spec += std::to_string (precision < 0 ? 0 : precision);
				++p;
			}
			else
				while (isDigit (*p))
					spec += *p++;
		}
		Length length = Length::none;
		std::string lengthText;
		// The two-letter lengths are tested first, or "hh" would be taken as "h" with a conversion
		// "h". The BSD length q is rewritten as ll.
		if (p[0] == 'h' && p[1] == 'h') { length = Length::hh; lengthText = "hh"; p += 2; }
		else if (p[0] == 'l' && p[1] == 'l') { length = Length::ll; lengthText = "ll"; p += 2; }
		else if (*p == 'h') { length = Length::h; lengthText = "h"; ++p; }
		else if (*p == 'l') { length = Length::l; lengthText = "l"; ++p; }
		else if (*p == 'q') { length = Length::ll; lengthText = "ll"; ++p; }
		else if (*p == 'j') { length = Length::j; lengthText = "j"; ++p; }
		else if (*p == 'z') { length = Length::z; lengthText = "z"; ++p; }
		else if (*p == 't') { length = Length::t; lengthText = "t"; ++p; }
		else if (*p == 'L') { length = Length::L; lengthText = "L"; ++p; }

		const char conversion = *p;
		// The format ended inside a conversion: "50%" keeps its percent sign. The break leaves the
		// loop, so va_end still runs.
		if (!conversion)
		{
			out.append (start);
			break;
		}
		++p;
		switch (conversion)
		{
			case 'd':
			case 'i':
				appendInteger (out, spec + lengthText + conversion, length, true, args);
				break;
			case 'u':
			case 'o':
			case 'x':
			case 'X':
				appendInteger (out, spec + lengthText + conversion, length, false, args);
				break;
			case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
				// Only L changes the argument type here. An l is dropped, as %lf and %f both take
				// a double.
				if (length == Length::L)
					appendFormatted (out, spec + "L" + conversion, va_arg (args, long double));
				else
					appendFormatted (out, spec + conversion, va_arg (args, double));
				break;
			case 'c':
				appendFormatted (out, spec + 'c', static_cast<int> (va_arg (args, int)));
				break;
			case 's':
				if (length == Length::l)
				{
					const wchar_t* wide = va_arg (args, const wchar_t*);
					appendFormatted (out, spec + "ls", wide ? wide : L"(null)");
				}
				else
				{
					const char* text = va_arg (args, const char*);
					appendFormatted (out, spec + 's', text ? text : "(null)");
				}
				break;
			case 'p':
				appendFormatted (out, spec + 'p', va_arg (args, void*));
				break;
			case '@':
			{
				const NSObject* object = va_arg (args, const NSObject*);
				std::string text = object ? object->description () : "(null)";
				// Using 's' lets width and precision apply to objects too: "%.3@" prints "abc" for
				// a description "abcdef".
				appendFormatted (out, spec + 's', text.c_str ());
				break;
			}
			case 'n':
				(void)va_arg (args, void*);
				break;
			default:
				// Unknown conversion: print it as written, consume nothing.
				out.append (start, static_cast<size_t> (p - start));
				break;
		}
	}
	va_end (args);
	return out;
}

} // namespace platform
