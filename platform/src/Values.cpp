// NSNumber, NSData, NSArray, and deep equality of property-list objects.
#include "OstrelPlatform/Foundation/NSArray.h"
#include "OstrelPlatform/Foundation/NSData.h"
#include "OstrelPlatform/Foundation/NSDictionary.h"
#include "OstrelPlatform/Foundation/NSNumber.h"
#include "OstrelPlatform/Foundation/NSString.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform {

// Integers and booleans carry their value in both fields; a real leaves integer at 0, so readers
// must check the kind first.
NSNumber::NSNumber (Kind kind, int64_t integer, double real, bool unsignedValue)
: numberKind (kind), unsignedValue (unsignedValue), integer (integer), real (real)
{
}

StrongRef<NSNumber> NSNumber::numberWithLongLong (int64_t value)
{
	return StrongRef<NSNumber>::adopt (new NSNumber (Kind::integer, value, static_cast<double> (value)));
}

// Values up to INT64_MAX become ordinary signed numbers and so compare equal to them. Larger ones
// keep their bit pattern in the signed field and set the flag: 18446744073709551615 is stored as
// -1 and flagged.
StrongRef<NSNumber> NSNumber::numberWithUnsignedLongLong (uint64_t value)
{
	if (value <= static_cast<uint64_t> (INT64_MAX))
		return numberWithLongLong (static_cast<int64_t> (value));
	return StrongRef<NSNumber>::adopt (
	    new NSNumber (Kind::integer, static_cast<int64_t> (value), static_cast<double> (value), true));
}

StrongRef<NSNumber> NSNumber::numberWithDouble (double value)
{
	return StrongRef<NSNumber>::adopt (new NSNumber (Kind::real, 0, value));
}

StrongRef<NSNumber> NSNumber::numberWithBool (bool value)
{
	return StrongRef<NSNumber>::adopt (new NSNumber (Kind::boolean, value ? 1 : 0, value ? 1.0 : 0.0));
}

int64_t NSNumber::longLongValue () const
{
	if (numberKind != Kind::real)
		return integer;
	// NaN and the infinities have no integer value and give 0.
	if (!std::isfinite (real))
		return 0;
	// The limit is 2 to the power 63, as INT64_MAX itself has no exact double. Clamping comes
	// before the cast because casting a double outside the range is undefined.
	if (real >= 9.2233720368547758e18)
		return INT64_MAX;
	if (real <= -9.2233720368547758e18)
		return INT64_MIN;
	// The cast cuts towards zero: -2.7 gives -2.
	return static_cast<int64_t> (real);
}

uint64_t NSNumber::unsignedLongLongValue () const
{
	// A real goes through the signed conversion first, since casting a negative double straight to
	// unsigned is undefined.
	return numberKind == Kind::real ? static_cast<uint64_t> (longLongValue ()) : static_cast<uint64_t> (integer);
}

double NSNumber::doubleValue () const
{
	// For a flagged number the signed field reads as negative, so the double made from the
	// original value is returned.
	if (numberKind == Kind::real || unsignedValue)
		return real;
	return static_cast<double> (integer);
}

bool NSNumber::boolValue () const
{
	return numberKind == Kind::real ? real != 0.0 : integer != 0;
}

bool NSNumber::isEqualToNumber (const NSNumber& other) const
{
	// Kinds are never mixed: the boolean true differs from the integer 1, and the integer 1 from
	// the real 1.0.
	if (numberKind != other.numberKind || unsignedValue != other.unsignedValue)
		return false;
	// The byte comparison lets a NaN equal an identical NaN, which == denies; the == lets 0.0
	// equal -0.0, whose bytes differ.
	if (numberKind == Kind::real)
		return std::memcmp (&real, &other.real, sizeof real) == 0 || real == other.real;
	return integer == other.integer;
}

std::string NSNumber::description () const
{
	if (numberKind == Kind::real)
	{
		char text[40];
		// 17 significant digits are enough to read back the same double, at the price of 0.1
		// printing as 0.10000000000000001.
		std::snprintf (text, sizeof text, "%.17g", real);
		return text;
	}
	// The cast back to unsigned restores a value above INT64_MAX from its bit pattern.
	return unsignedValue ? std::to_string (static_cast<uint64_t> (integer)) : std::to_string (integer);
}

const char* NSNumber::className () const
{
	return numberKind == Kind::boolean ? "__NSCFBoolean" : "__NSCFNumber";
}

NSData::NSData (std::vector<uint8_t> bytes) : storage (std::move (bytes)) {}

StrongRef<NSData> NSData::dataWithBytes (const void* bytes, size_t length)
{
	const auto* begin = static_cast<const uint8_t*> (bytes);
	// With length 0 the pointer is not used, so it may be null.
	return StrongRef<NSData>::adopt (new NSData (length ? std::vector<uint8_t> (begin, begin + length) : std::vector<uint8_t> {}));
}

StrongRef<NSData> NSData::dataWithVector (std::vector<uint8_t> bytes)
{
	return StrongRef<NSData>::adopt (new NSData (std::move (bytes)));
}

// Shows the full length but at most the first 24 bytes in hex, so large data stays short in a log:
// the bytes 10 and 255 give "{length = 2, bytes = 0x0aff}".
std::string NSData::description () const
{
	static const char digits[] = "0123456789abcdef";
	std::string text = "{length = " + std::to_string (storage.size ()) + ", bytes = 0x";
	for (size_t i = 0; i < storage.size () && i < 24; ++i)
	{
		text += digits[storage[i] >> 4];
		text += digits[storage[i] & 15];
	}
	return text + (storage.size () > 24 ? " ... }" : "}");
}

const char* NSData::className () const
{
	return "NSData";
}

NSArray::NSArray (std::vector<StrongRef<NSObject>> objects) : items (std::move (objects)) {}

StrongRef<NSArray> NSArray::arrayWithObjects (std::vector<StrongRef<NSObject>> objects)
{
	return StrongRef<NSArray>::adopt (new NSArray (std::move (objects)));
}

// Puts each item on its own line, with a comma before every item but the first; an empty array
// gives "()". Lines inside a nested description are not indented further.
std::string NSArray::description () const
{
	std::string text = "(";
	for (size_t i = 0; i < items.size (); ++i)
		text += std::string (i ? "," : "") + "\n    " + (items[i] ? items[i]->description () : "(null)");
	return text + (items.empty () ? ")" : "\n)");
}

const char* NSArray::className () const
{
	return "NSArray";
}

StrongRef<NSMutableArray> NSMutableArray::arrayWithObjects (std::vector<StrongRef<NSObject>> objects)
{
	return StrongRef<NSMutableArray>::adopt (new NSMutableArray (std::move (objects)));
}

void NSMutableArray::addObject (StrongRef<NSObject> object)
{
	items.push_back (std::move (object));
}

const char* NSMutableArray::className () const
{
	return "NSMutableArray";
}

// Compares by content, descending into containers. The type of a picks the branch and b must cast
// to the same type; since dynamic_cast accepts subclasses, the exact classes may differ.
bool NSDictionary::objectsEqual (const NSObject* a, const NSObject* b)
{
	// Also covers two nulls, so past the next check neither pointer is null.
	if (a == b)
		return true;
	if (!a || !b)
		return false;
	if (auto* x = dynamic_cast<const NSDictionary*> (a))
	{
		auto* y = dynamic_cast<const NSDictionary*> (b);
		if (!y || x->entries.size () != y->entries.size ())
			return false;
		// The sizes are equal, so j cannot run past its end. Walking both in step relies on equal
		// key sets iterating in the same order.
		for (auto i = x->entries.begin (), j = y->entries.begin (); i != x->entries.end (); ++i, ++j)
			if (i->first != j->first || !objectsEqual (i->second.get (), j->second.get ()))
				return false;
		return true;
	}
	if (auto* x = dynamic_cast<const NSArray*> (a))
	{
		auto* y = dynamic_cast<const NSArray*> (b);
		if (!y || x->count () != y->count ())
			return false;
		for (size_t i = 0; i < x->count (); ++i)
			if (!objectsEqual (x->objectAtIndex (i), y->objectAtIndex (i)))
				return false;
		return true;
	}
	if (auto* x = dynamic_cast<const NSString*> (a))
	{
		auto* y = dynamic_cast<const NSString*> (b);
		return y && x->UTF8String () == y->UTF8String ();
	}
	if (auto* x = dynamic_cast<const NSNumber*> (a))
	{
		auto* y = dynamic_cast<const NSNumber*> (b);
		return y && x->isEqualToNumber (*y);
	}
	if (auto* x = dynamic_cast<const NSData*> (a))
	{
		auto* y = dynamic_cast<const NSData*> (b);
		return y && x->isEqualToData (*y);
	}
	// Objects of other types are equal only when they are the same object, which was tested first.
	return false;
}

} // namespace platform
