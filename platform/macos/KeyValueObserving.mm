// Key-value observing of the system's objects: an observer of Foundation's
// for each observation, removed when the observation ends.
#include "ClassNames.h"
#include "Native.h"

#include <mutex>

@interface OstrelPlatformKeyValueObserver : NSObject
- (instancetype)initWithHandler:(std::function<void ()>)handler;
- (void)stop;
@end

@implementation OstrelPlatformKeyValueObserver
{
	std::recursive_mutex mutex; // held while the handler runs, so that stop can wait for it
	std::function<void ()> handler;
}

- (instancetype)initWithHandler:(std::function<void ()>)newHandler
{
	if ((self = [super init]))
		handler = std::move (newHandler);
	return self;
}

- (void)observeValueForKeyPath:(NSString*)keyPath ofObject:(id)object change:(NSDictionary*)change context:(void*)context
{
	// On whatever thread made the change, which may have no pool of its own.
	@autoreleasepool
	{
		std::lock_guard<std::recursive_mutex> lock (mutex);
		if (handler)
			handler ();
	}
}

- (void)stop
{
	std::lock_guard<std::recursive_mutex> lock (mutex);
	handler = nullptr;
}
@end

namespace platform {
namespace {

class NativeObservation final : public NSKeyValueObservation
{
public:
	NativeObservation (id object, ::NSString* keyPath, std::function<void ()> handler)
	: object (object)
	, keyPath (keyPath)
	, observer ([[OstrelPlatformKeyValueObserver alloc] initWithHandler:std::move (handler)])
	{
		[object addObserver:observer forKeyPath:keyPath options:0 context:nullptr];
	}

	~NativeObservation () override { invalidate (); }

	void invalidate () override
	{
		std::lock_guard<std::mutex> lock (mutex);
		if (!object)
			return;
		@autoreleasepool
		{
			[object removeObserver:observer forKeyPath:keyPath];
			[observer stop];
		}
		object = nil;
	}

private:
	std::mutex mutex;
	id object;
	::NSString* keyPath;
	OstrelPlatformKeyValueObserver* observer;
};

} // namespace

StrongRef<NSKeyValueObservation> observeNative (id object, const std::string& keyPath, std::function<void ()> handler)
{
	@autoreleasepool
	{
		::NSString* key = nativeString (keyPath);
		if (!object || !key)
			return nullptr;
		return StrongRef<NSKeyValueObservation>::adopt (new NativeObservation (object, key, std::move (handler)));
	}
}

} // namespace platform
