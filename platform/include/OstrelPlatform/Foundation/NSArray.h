// An immutable ordered collection, as Foundation's NSArray.
#pragma once

#include "OstrelPlatform/Foundation/NSObject.h"
#include "OstrelPlatform/Foundation/StrongRef.h"

#include <vector>

namespace platform {

class OSTREL_PLATFORM_API NSArray : public NSObject
{
public:
	static StrongRef<NSArray> arrayWithObjects (std::vector<StrongRef<NSObject>> objects);

	size_t count () const { return items.size (); }
	/** Null past the end. Not retained for the caller. */
	NSObject* objectAtIndex (size_t index) const { return index < items.size () ? items[index].get () : nullptr; }
	const std::vector<StrongRef<NSObject>>& allObjects () const { return items; }

	std::string description () const override;
	const char* className () const override;

protected:
	explicit NSArray (std::vector<StrongRef<NSObject>> objects);
	std::vector<StrongRef<NSObject>> items;
};

/** An array that can grow, as Foundation's NSMutableArray. */
class OSTREL_PLATFORM_API NSMutableArray : public NSArray
{
public:
	static StrongRef<NSMutableArray> arrayWithObjects (std::vector<StrongRef<NSObject>> objects = {});
	void addObject (StrongRef<NSObject> object);
	const char* className () const override;

private:
	using NSArray::NSArray;
};

} // namespace platform
