// Keyed archives, as Foundation's NSKeyedArchiver and NSKeyedUnarchiver:
// binary property lists ("bplist00") in the keyed-archive layout, readable
// and writable on either platform.
#pragma once

#include "OstrelPlatform/Foundation/NSData.h"
#include "OstrelPlatform/Foundation/NSError.h"

namespace platform {

class OSTREL_PLATFORM_API NSKeyedArchiver
{
public:
	/** The archive of an object graph of dictionaries, arrays, strings,
	    numbers and data; null (and an error) for anything else. */
	static StrongRef<NSData> archivedDataWithRootObject (NSObject* root, bool requiringSecureCoding,
	                                                     NSError** outError);
};

class OSTREL_PLATFORM_API NSKeyedUnarchiver
{
public:
	/** The root object of an archive. Only dictionaries, arrays, strings,
	    numbers, booleans and data (mutable variants included) are decoded;
	    any other class, and any malformed input (bad magic, truncation,
	    references out of range or in a cycle, nesting deeper than 128,
	    counts larger than the input), gives null and an error. */
	static StrongRef<NSObject> unarchiveTopLevelObjectWithData (NSData* data, NSError** outError);
};

} // namespace platform
