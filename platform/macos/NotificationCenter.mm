// Notifications through Foundation's default center. The audio-unit
// invalidation notice is the system's own constant, its object the
// system's unit behind the platform's wrapper.
#include "Native.h"

#include "OstrelPlatform/Foundation/NSNotificationCenter.h"

#include <cstring>

namespace platform {

const char* const kAudioComponentInstanceInvalidationNotification = "AudioComponentInstanceInvalidationNotification";

namespace {

class NativeObserver final : public NSObject
{
public:
	explicit NativeObserver (id token) : token (token) {}
	id token;
	const char* className () const override { return "NSObserver"; }
};

::NSString* notificationName (const std::string& name)
{
	if (name == kAudioComponentInstanceInvalidationNotification)
		return (__bridge ::NSString*) ::kAudioComponentInstanceInvalidationNotification;
	return nativeString (name);
}

/** The system's object a platform object stands for (an audio unit's), nil for none. */
id notificationObject (const NSObject* object)
{
	return object ? nativeAudioUnit (object) : nil;
}

} // namespace

NSNotificationCenter& NSNotificationCenter::defaultCenter ()
{
	static NSNotificationCenter& center = *new NSNotificationCenter;
	return center;
}

StrongRef<NSObject> NSNotificationCenter::addObserverForName (const std::string& name, const NSObject* object, Block block)
{
	@autoreleasepool
	{
		id observed = notificationObject (object);
		// An object the system has no counterpart of would observe every object: none instead.
		if (object && !observed)
			return nullptr;
		Block handler = std::move (block);
		id token = [[::NSNotificationCenter defaultCenter] addObserverForName:notificationName (name)
		                                                               object:observed
		                                                                queue:nil
		                                                           usingBlock:^(::NSNotification*) {
			                                                           @autoreleasepool
			                                                           {
				                                                           handler ();
			                                                           }
		                                                           }];
		return StrongRef<NSObject>::adopt (new NativeObserver (token));
	}
}

void NSNotificationCenter::removeObserver (NSObject* observer)
{
	if (auto* native = dynamic_cast<NativeObserver*> (observer); native && native->token)
	{
		[[::NSNotificationCenter defaultCenter] removeObserver:native->token];
		native->token = nil;
	}
}

void NSNotificationCenter::postNotificationName (const std::string& name, const NSObject* object)
{
	@autoreleasepool
	{
		[[::NSNotificationCenter defaultCenter] postNotificationName:notificationName (name) object:notificationObject (object)];
	}
}

} // namespace platform
