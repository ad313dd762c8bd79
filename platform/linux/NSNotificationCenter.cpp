/*
 * Delivers named notifications synchronously: a post runs the matching blocks on the posting
 * thread before it returns. The process-wide list of observers has its own mutex, held only to
 * add, erase or copy entries, so a block may itself add, remove or post. Each observer's own mutex
 * then orders its runs against its removal.
 */
#include "OstrelPlatform/Foundation/NSNotificationCenter.h"

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

const char* const kAudioComponentInstanceInvalidationNotification = "AudioComponentInstanceInvalidationNotification";

namespace {

class Observer final : public NSObject
{
public:
	Observer (std::string name, const NSObject* object, NSNotificationCenter::Block block)
	: name (std::move (name)), object (object), block (std::move (block))
	{
	}

	const std::string name;
	const NSObject* const object;
	const NSNotificationCenter::Block block;
	// Held while the block runs: removal waits for it (unless the block
	// removes its own observer), and then nothing runs it again.
	std::recursive_mutex running;
	// Guarded by `running`, not by the registry's mutex.
	bool removed = false;
	const char* className () const override { return "NSObserver"; }
};

std::mutex& registryMutex ()
{
	static std::mutex& mutex = *new std::mutex;
	return mutex;
}

std::vector<StrongRef<Observer>>& registry ()
{
	// Never destroyed, like the mutex: a post made while the process exits still finds it.
	static auto& observers = *new std::vector<StrongRef<Observer>>;
	return observers;
}

} // namespace

NSNotificationCenter& NSNotificationCenter::defaultCenter ()
{
	static NSNotificationCenter& center = *new NSNotificationCenter;
	return center;
}

StrongRef<NSObject> NSNotificationCenter::addObserverForName (const std::string& name, const NSObject* object, Block block)
{
	auto observer = StrongRef<Observer>::adopt (new Observer (name, object, std::move (block)));
	std::lock_guard<std::mutex> lock (registryMutex ());
	registry ().push_back (observer);
	// The registry keeps its own reference, so dropping the returned one does not unregister the
	// observer.
	return StrongRef<NSObject>::retain (observer.get ());
}

void NSNotificationCenter::removeObserver (NSObject* observer)
{
	// Declared before the lock on `running`, so the observer outlives the unlocking of its mutex.
	StrongRef<Observer> removed;
	{
		std::lock_guard<std::mutex> lock (registryMutex ());
		auto& observers = registry ();
		// Only addresses are compared: a null or already removed observer matches nothing and is
		// ignored.
		auto it = std::find_if (observers.begin (), observers.end (), [observer] (const StrongRef<Observer>& o) { return o.get () == observer; });
		if (it == observers.end ())
			return;
		removed = std::move (*it);
		observers.erase (it);
	}
	// Taken with the registry's mutex released: a running block that calls the center needs that
	// mutex, and waiting here with it held would deadlock.
	std::lock_guard<std::recursive_mutex> running (removed->running);
	removed->removed = true;
}

void NSNotificationCenter::postNotificationName (const std::string& name, const NSObject* object)
{
	// A snapshot: observers added by a block wait for the next post.
	std::vector<StrongRef<Observer>> matching;
	{
		std::lock_guard<std::mutex> lock (registryMutex ());
		for (const StrongRef<Observer>& observer : registry ())
			if (observer->name == name && (!observer->object || observer->object == object))
				matching.push_back (observer);
	}
	for (const StrongRef<Observer>& observer : matching)
	{
		std::lock_guard<std::recursive_mutex> running (observer->running);
		// The observer may have been removed since the snapshot was taken.
		if (!observer->removed)
			observer->block ();
	}
}

} // namespace platform
