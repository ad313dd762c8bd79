// Key-value observing, as Foundation's: an object announces that one of its
// properties changed, and each observation of that key hears it, on the
// thread that made the change.
#pragma once

#include "OstrelPlatform/Foundation/NSObject.h"
#include "OstrelPlatform/Foundation/StrongRef.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

/** One observation; it ends with invalidate, or when the last reference goes. */
class OSTREL_PLATFORM_API NSKeyValueObservation : public NSObject
{
public:
	/** Once it returns, the handler is not running (on another thread) and never runs again. */
	virtual void invalidate () = 0;
	const char* className () const override;
};

/** What an observed object keeps: its observations, by key. */
class OSTREL_PLATFORM_API NSKeyValueObservers
{
public:
	using Handler = std::function<void ()>;

	NSKeyValueObservers ();
	~NSKeyValueObservers ();
	NSKeyValueObservers (const NSKeyValueObservers&) = delete;
	NSKeyValueObservers& operator= (const NSKeyValueObservers&) = delete;

	StrongRef<NSKeyValueObservation> observe (std::string keyPath, Handler handler);
	/** Calls every live observation of `keyPath`, on this thread. */
	void didChangeValueForKey (const std::string& keyPath);

	struct Registry;

private:
	std::shared_ptr<Registry> registry;
};

} // namespace platform
