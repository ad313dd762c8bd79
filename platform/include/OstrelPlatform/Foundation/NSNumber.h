// A boxed number or boolean, as Foundation's NSNumber.
#pragma once

#include "OstrelPlatform/Foundation/NSObject.h"
#include "OstrelPlatform/Foundation/StrongRef.h"

#include <cstdint>

namespace platform {

// Boxes one value with a kind that records what it was made from, and offers it back through
// several conversions. The private constructor takes both an integer and a double, so the
// factories go through one path.
class OSTREL_PLATFORM_API NSNumber : public NSObject
{
public:
	enum class Kind { integer, real, boolean };

	static StrongRef<NSNumber> numberWithLongLong (int64_t value);
	static StrongRef<NSNumber> numberWithUnsignedLongLong (uint64_t value);
	static StrongRef<NSNumber> numberWithDouble (double value);
	static StrongRef<NSNumber> numberWithBool (bool value);

	Kind kind () const { return numberKind; }
	int64_t longLongValue () const;
	uint64_t unsignedLongLongValue () const;
	/** An integer from 2^63 to 2^64 - 1, which only the unsigned value holds. */
	bool isUnsigned () const { return unsignedValue; }
	double doubleValue () const;
	bool boolValue () const;
	bool isEqualToNumber (const NSNumber& other) const;

	std::string description () const override;
	const char* className () const override;

private:
	NSNumber (Kind kind, int64_t integer, double real, bool unsignedValue = false);
	Kind numberKind;
	bool unsignedValue;
	// A value of 2^63 or more does not fit this type as it stands, so unsignedValue has to tell
	// 2^64 - 1 from -1.
	int64_t integer;
	double real;
};

} // namespace platform
