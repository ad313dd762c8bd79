// Keyed archives through Foundation's own archiver: the same bytes load on
// both systems.
#include "Native.h"

#include "OstrelPlatform/Foundation/NSKeyedArchiver.h"

namespace platform {

StrongRef<NSData> NSKeyedArchiver::archivedDataWithRootObject (NSObject* root, bool requiringSecureCoding,
                                                                NSError** outError)
{
	id native = nativeObject (root);
	if (!native)
	{
		NSErrorAssign (outError, NSError::errorWithDomain ("NSCocoaErrorDomain", 4866,
		                                                   "the object graph holds something other than "
		                                                   "dictionaries, arrays, strings, numbers and data"));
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

StrongRef<NSObject> NSKeyedUnarchiver::unarchiveTopLevelObjectWithData (NSData* data, NSError** outError)
{
	if (!data)
	{
		NSErrorAssign (outError, NSError::errorWithDomain ("NSCocoaErrorDomain", 4864, "no data"));
		return nullptr;
	}
	// Secure decoding with the classes the Linux reader decodes, and no others.
	NSSet* allowed = [NSSet setWithObjects:[::NSDictionary class], [::NSMutableDictionary class], [::NSArray class],
	                                       [::NSMutableArray class], [::NSString class], [::NSMutableString class],
	                                       [::NSNumber class], [::NSData class], [::NSMutableData class], nil];
	::NSData* bytes = [::NSData dataWithBytes:data->bytes () length:data->length ()];
	::NSError* error = nil;
	id root = [::NSKeyedUnarchiver unarchivedObjectOfClasses:allowed fromData:bytes error:&error];
	if (!root)
	{
		NSErrorAssign (outError, platformError (error));
		return nullptr;
	}
	StrongRef<NSObject> object = platformObject (root);
	if (!object)
		NSErrorAssign (outError, NSError::errorWithDomain ("NSCocoaErrorDomain", 4864, "the archive holds an object of another class"));
	return object;
}

} // namespace platform
