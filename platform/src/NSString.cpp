/*
 * Holds its own copy of the UTF-8 text and returns it unchanged as the description, without
 * quotes.
 */
#include "OstrelPlatform/Foundation/NSString.h"

namespace platform {

NSString::NSString (std::string_view utf8) : text (utf8) {}

NSString* NSString::stringWithUTF8String (std::string_view utf8)
{
	return new NSString (utf8);
}

std::string NSString::description () const
{
	return text;
}

const char* NSString::className () const
{
	return "NSString";
}

} // namespace platform
