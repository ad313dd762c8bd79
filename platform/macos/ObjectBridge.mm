// Value graphs between the platform's objects and Foundation's.
#include "Native.h"

#include "OstrelPlatform/Foundation/NSArray.h"
#include "OstrelPlatform/Foundation/NSData.h"
#include "OstrelPlatform/Foundation/NSDictionary.h"
#include "OstrelPlatform/Foundation/NSNumber.h"
#include "OstrelPlatform/Foundation/NSString.h"

#include <cstring>

namespace platform {

::NSString* nativeString (const std::string& text)
{
	return [[::NSString alloc] initWithBytes:text.data () length:text.size () encoding:NSUTF8StringEncoding];
}

id nativeObject (const NSObject* object)
{
	if (!object)
		return nil;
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
			if (!native)
				return nil;
			entries[nativeString (key)] = native;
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
		return StrongRef<NSObject>::adopt (NSString::stringWithUTF8String (((::NSString*) object).UTF8String));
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
			if (![key isKindOfClass:[::NSString class]])
				return nullptr;
			StrongRef<NSObject> value = platformObject (dictionary[key]);
			if (!value)
				return nullptr;
			entries.emplace (((::NSString*) key).UTF8String, value);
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
	return NSError::errorWithDomain (error.domain.UTF8String, error.code, error.localizedDescription.UTF8String);
}

} // namespace platform
