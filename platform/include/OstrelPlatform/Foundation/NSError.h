// An error object, as Foundation's NSError.
#pragma once

#include "OstrelPlatform/Foundation/NSObject.h"
#include "OstrelPlatform/Foundation/NSTypes.h"
#include "OstrelPlatform/Foundation/StrongRef.h"

#include <string>

namespace platform {

class OSTREL_PLATFORM_API NSError : public NSObject
{
public:
	static StrongRef<NSError> errorWithDomain (std::string domain, NSInteger code, std::string description);

	const std::string& domain () const { return errorDomain; }
	NSInteger code () const { return errorCode; }
	const std::string& localizedDescription () const { return text; }
	std::string description () const override;
	const char* className () const override;

private:
	NSError (std::string domain, NSInteger code, std::string description);
	std::string errorDomain;
	NSInteger errorCode;
	std::string text;
};

/** Stores `error` into an out-parameter the caller may have left null; the caller then owns one reference. */
inline void NSErrorAssign (NSError** outError, const StrongRef<NSError>& error)
{
	if (outError)
	{
		if (error)
			error->retain ();
		*outError = error.get ();
	}
}

} // namespace platform
