// Immutable platform string, as Foundation's NSString.
#pragma once

#include "OstrelPlatform/Foundation/NSObject.h"

#include <string>
#include <string_view>

namespace platform {

class OSTREL_PLATFORM_API NSString : public NSObject
{
public:
	/** A new string holding a copy of `utf8`; the caller owns the one reference. */
	static NSString* stringWithUTF8String (std::string_view utf8);

	const std::string& UTF8String () const { return text; }
	std::string description () const override;
	const char* className () const override;

private:
	explicit NSString (std::string_view utf8);
	std::string text;
};

} // namespace platform
