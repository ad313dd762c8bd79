// Notifications, as Foundation's NSNotificationCenter: observers by name and
// object, their blocks called on the thread that posts.
#pragma once

#include "OstrelPlatform/Export.h"
#include "OstrelPlatform/Foundation/NSObject.h"
#include "OstrelPlatform/Foundation/StrongRef.h"

#include <functional>
#include <string>

namespace platform {

class OSTREL_PLATFORM_API NSNotificationCenter
{
public:
	using Block = std::function<void ()>;

	static NSNotificationCenter& defaultCenter ();

	/** Calls `block` for each notification named `name` posted for `object`
	    (the very object; any object when null), on the posting thread, until
	    the returned observer is removed. */
	StrongRef<NSObject> addObserverForName (const std::string& name, const NSObject* object, Block block);
	/** The observer's block is not called again once this returns (on
	    macOS a call already under way on another thread may still finish). */
	void removeObserver (NSObject* observer);
	void postNotificationName (const std::string& name, const NSObject* object);

private:
	NSNotificationCenter () = default;
};

} // namespace platform
