// Value graphs between the platform's objects and Foundation's.
#include "Native.h"

#include "OstrelPlatform/Foundation/NSArray.h"
#include "OstrelPlatform/Foundation/NSData.h"
#include "OstrelPlatform/Foundation/NSDictionary.h"
#include "OstrelPlatform/Foundation/NSNumber.h"
#include "OstrelPlatform/Foundation/NSString.h"

#include <cstring>

namespace platform {

namespace {

/** A dictionary of Foundation's carried as it is: the unit's own object
    graph goes back to the unit, or into an archive, unconverted. Its
    platform entries (for counting and reading) hold what converts, and
    stand-ins for what does not. */
class FoundationDictionary final : public NSDictionary
{
public:
	FoundationDictionary (::NSDictionary* native, Storage entries) : NSDictionary (std::move (entries)), native (native) {}
	::NSDictionary* const native;
};

/** A stand-in for a Foundation object the platform has no class for. */
class ForeignObject final : public NSObject
{
public:
	explicit ForeignObject (id object) : name (object_getClassName (object)) {}
	const char* className () const override { return name; }

private:
	const char* name;
};

} // namespace

std::optional<std::string> utf8String (::NSString* string)
{
	if (!string)
		return std::nullopt;
	std::string text ([string maximumLengthOfBytesUsingEncoding:NSUTF8StringEncoding], '\0');
	NSUInteger used = 0;
	NSRange remaining = NSMakeRange (0, 0);
	// Lengths throughout: an embedded NUL stays, a lone surrogate fails.
	if (![string getBytes:text.data ()
	             maxLength:text.size ()
	            usedLength:&used
	              encoding:NSUTF8StringEncoding
	               options:0
	                 range:NSMakeRange (0, string.length)
	        remainingRange:&remaining]
	    || remaining.length != 0)
		return std::nullopt;
	text.resize (used);
	return text;
}

::NSString* nativeString (const std::string& text)
{
	return [[::NSString alloc] initWithBytes:text.data () length:text.size () encoding:NSUTF8StringEncoding];
}

StrongRef<NSDictionary> wrapDictionary (::NSDictionary* dictionary)
{
	NSDictionary::Storage entries;
	NSUInteger unnamed = 0;
	for (id key in dictionary)
	{
		StrongRef<NSObject> value = platformObject (dictionary[key]);
		if (!value)
			value = StrongRef<NSObject>::adopt (new ForeignObject (dictionary[key]));
		std::optional<std::string> name = [key isKindOfClass:[::NSString class]] ? utf8String (key) : std::nullopt;
		// A key the platform cannot name still counts.
		entries.emplace (name ? *name : "\x01unnamed " + std::to_string (unnamed++), value);
	}
	return StrongRef<NSDictionary>::adopt (new FoundationDictionary (dictionary, std::move (entries)));
}

id nativeObject (const NSObject* object)
{
	if (!object)
		return nil;
	if (auto* carried = dynamic_cast<const FoundationDictionary*> (object))
		return carried->native;
	if (auto* string = dynamic_cast<const NSString*> (object))
		return nativeString (string->UTF8String ());
	if (auto* number = dynamic_cast<const NSNumber*> (object))
	{
		switch (number->kind ())
		{
			case NSNumber::Kind::boolean: return [::NSNumber numberWithBool:number->boolValue ()];
			case NSNumber::Kind::real: return [::NSNumber numberWithDouble:number->doubleValue ()];
			case NSNumber::Kind::integer:
				if (number->isUnsigned ())
					return [::NSNumber numberWithUnsignedLongLong:number->unsignedLongLongValue ()];
				return [::NSNumber numberWithLongLong:number->longLongValue ()];
		}
		return nil;
	}
	if (auto* data = dynamic_cast<const NSData*> (object))
		return [::NSData dataWithBytes:data->bytes () length:data->length ()];
	if (auto* array = dynamic_cast<const NSArray*> (object))
	{
		const bool isMutable = dynamic_cast<const NSMutableArray*> (object) != nullptr;
		::NSMutableArray* items = [::NSMutableArray arrayWithCapacity:array->count ()];
		for (const StrongRef<NSObject>& item : array->allObjects ())
		{
			id native = nativeObject (item.get ());
			if (!native)
				return nil;
			[items addObject:native];
		}
		return isMutable ? items : [items copy];
	}
	if (auto* dictionary = dynamic_cast<const NSDictionary*> (object))
	{
		const bool isMutable = dynamic_cast<const NSMutableDictionary*> (object) != nullptr;
		::NSMutableDictionary* entries = [::NSMutableDictionary dictionaryWithCapacity:dictionary->count ()];
		for (const auto& [key, value] : dictionary->allEntries ())
		{
			id native = nativeObject (value.get ());
			::NSString* name = nativeString (key);
			if (!native || !name)
				return nil;
			entries[name] = native;
		}
		return isMutable ? entries : [entries copy];
	}
	return nil;
}

namespace {

StrongRef<NSObject> platformNumber (::NSNumber* number)
{
	if (CFGetTypeID ((__bridge CFTypeRef) number) == CFBooleanGetTypeID ())
		return NSNumber::numberWithBool (number.boolValue);
	const char* type = number.objCType;
	if (std::strcmp (type, @encode (double)) == 0 || std::strcmp (type, @encode (float)) == 0)
		return NSNumber::numberWithDouble (number.doubleValue);
	if (std::strcmp (type, @encode (unsigned long long)) == 0 && number.unsignedLongLongValue > INT64_MAX)
		return NSNumber::numberWithUnsignedLongLong (number.unsignedLongLongValue);
	return NSNumber::numberWithLongLong (number.longLongValue);
}

} // namespace

StrongRef<NSObject> platformObject (id object)
{
	if ([object isKindOfClass:[::NSString class]])
	{
		std::optional<std::string> text = utf8String (object);
		return text ? StrongRef<NSObject>::adopt (NSString::stringWithUTF8String (*text)) : nullptr;
	}
	if ([object isKindOfClass:[::NSNumber class]])
		return platformNumber (object);
	if ([object isKindOfClass:[::NSData class]])
	{
		::NSData* data = object;
		return NSData::dataWithBytes (data.bytes, data.length);
	}
	if ([object isKindOfClass:[::NSArray class]])
	{
		std::vector<StrongRef<NSObject>> items;
		for (id item in (::NSArray*) object)
		{
			StrongRef<NSObject> converted = platformObject (item);
			if (!converted)
				return nullptr;
			items.push_back (converted);
		}
		if ([object isKindOfClass:[::NSMutableArray class]])
			return NSMutableArray::arrayWithObjects (std::move (items));
		return NSArray::arrayWithObjects (std::move (items));
	}
	if ([object isKindOfClass:[::NSDictionary class]])
	{
		NSDictionary::Storage entries;
		::NSDictionary* dictionary = object;
		for (id key in dictionary)
		{
			std::optional<std::string> name = [key isKindOfClass:[::NSString class]] ? utf8String (key) : std::nullopt;
			StrongRef<NSObject> value = name ? platformObject (dictionary[key]) : nullptr;
			// Two keys that read alike would become one.
			if (!value || !entries.emplace (*name, value).second)
				return nullptr;
		}
		if ([object isKindOfClass:[::NSMutableDictionary class]])
			return NSMutableDictionary::dictionaryWithEntries (std::move (entries));
		return NSDictionary::dictionaryWithEntries (std::move (entries));
	}
	return nullptr;
}

StrongRef<NSError> platformError (::NSError* error)
{
	if (!error)
		return nullptr;
	return NSError::errorWithDomain (utf8String (error.domain).value_or ("NSCocoaErrorDomain"), error.code,
	                                 utf8String (error.localizedDescription).value_or ("(a description that is not text)"));
}

} // namespace platform
