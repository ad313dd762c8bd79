// Keyed archives through Foundation's own archiver: the same bytes load on
// both systems. A unit's state is archived as the unit made it; reading
// decodes only Foundation's value classes, so that a project file cannot
// make the host instantiate any other class.
#include "Native.h"

#include "OstrelPlatform/Foundation/NSKeyedArchiver.h"

namespace platform {
namespace {

/** The classes a state may hold: property-list classes and Foundation's
    plain values. */
::NSSet* valueClasses ()
{
	return [::NSSet setWithObjects:[::NSDictionary class], [::NSMutableDictionary class], [::NSArray class],
	                               [::NSMutableArray class], [::NSString class], [::NSMutableString class],
	                               [::NSNumber class], [::NSData class], [::NSMutableData class], [::NSDate class],
	                               [::NSNull class], [::NSUUID class], [::NSURL class], [::NSSet class],
	                               [::NSMutableSet class], [::NSOrderedSet class], [::NSMutableOrderedSet class],
	                               [::NSValue class], nil];
}

/** The first object in the graph that reading could not give back, or nil. */
id uncarriable (id object, ::NSSet* classes)
{
	bool known = false;
	for (Class allowed in classes)
		if ([object isKindOfClass:allowed])
			known = true;
	if (!known)
		return object;
	if ([object isKindOfClass:[::NSDictionary class]])
	{
		for (id key in (::NSDictionary*) object)
		{
			if (id bad = uncarriable (key, classes))
				return bad;
			if (id bad = uncarriable (((::NSDictionary*) object)[key], classes))
				return bad;
		}
	}
	else if ([object isKindOfClass:[::NSArray class]] || [object isKindOfClass:[::NSSet class]]
	         || [object isKindOfClass:[::NSOrderedSet class]])
	{
		for (id item in object)
			if (id bad = uncarriable (item, classes))
				return bad;
	}
	return nil;
}

} // namespace

StrongRef<NSData> NSKeyedArchiver::archivedDataWithRootObject (NSObject* root, bool requiringSecureCoding,
                                                                NSError** outError)
{
	@autoreleasepool
	{
		id native = nativeObject (root);
		if (!native)
		{
			NSErrorAssign (outError, NSError::errorWithDomain ("NSCocoaErrorDomain", 4866,
			                                                   "the object graph holds something other than "
			                                                   "dictionaries, arrays, strings, numbers and data"));
			return nullptr;
		}
		// What could not be read back is refused here, not found missing when the project reopens.
		if (id bad = uncarriable (native, valueClasses ()))
		{
			NSErrorAssign (outError, NSError::errorWithDomain ("NSCocoaErrorDomain", 4866,
			                                                   std::string ("the object graph holds an object of class ")
			                                                       + object_getClassName (bad)
			                                                       + ", which a saved state cannot carry"));
			return nullptr;
		}
		::NSError* error = nil;
		::NSData* data = [::NSKeyedArchiver archivedDataWithRootObject:native
		                                         requiringSecureCoding:requiringSecureCoding
		                                                         error:&error];
		if (!data)
		{
			NSErrorAssign (outError, platformError (error));
			return nullptr;
		}
		return NSData::dataWithBytes (data.bytes, data.length);
	}
}

StrongRef<NSObject> NSKeyedUnarchiver::unarchiveTopLevelObjectWithData (NSData* data, NSError** outError)
{
	if (!data)
	{
		NSErrorAssign (outError, NSError::errorWithDomain ("NSCocoaErrorDomain", 4864, "no data"));
		return nullptr;
	}
	@autoreleasepool
	{
		::NSData* bytes = [::NSData dataWithBytes:data->bytes () length:data->length ()];
		::NSError* error = nil;
		// Secure decoding, with Foundation's value classes and no others.
		id root = [::NSKeyedUnarchiver unarchivedObjectOfClasses:valueClasses () fromData:bytes error:&error];
		if (!root)
		{
			NSErrorAssign (outError, platformError (error));
			return nullptr;
		}
		// A dictionary goes to the unit as it was archived.
		if ([root isKindOfClass:[::NSDictionary class]])
			return wrapDictionary (root);
		StrongRef<NSObject> object = platformObject (root);
		if (!object)
			NSErrorAssign (outError, NSError::errorWithDomain ("NSCocoaErrorDomain", 4864,
			                                                   "the archive holds an object of another class"));
		return object;
	}
}

} // namespace platform
