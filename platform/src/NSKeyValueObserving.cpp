/*
 * Keeps key paths with their handlers and calls the matching ones directly on the thread that
 * reports a change. The observers own the registry and each observation refers to it weakly, so an
 * observation may outlive them. Destroying an observation ends it, so the caller of observe must
 * hold on to the result.
 */
#include "OstrelPlatform/Foundation/NSKeyValueObserving.h"

#include <algorithm>

namespace platform {

struct NSKeyValueObservers::Registry
{
	// Held while a handler runs, so that invalidate can wait for it; recursive,
	// so that a handler may end its own observation.
	std::recursive_mutex mutex;
	struct Entry
	{
		std::string keyPath;
		Handler handler;
		// Serves only as an identity to compare with, and is never dereferenced.
		const void* owner;
	};
	std::vector<Entry> entries;
};

namespace {

class Observation final : public NSKeyValueObservation
{
public:
	explicit Observation (std::weak_ptr<NSKeyValueObservers::Registry> registry) : registry (std::move (registry)) {}
	~Observation () override { invalidate (); }

	void invalidate () override
	{
		// Once the registry is gone there is no entry left to remove.
		if (auto live = registry.lock ())
		{
			std::lock_guard<std::recursive_mutex> lock (live->mutex);
			auto& entries = live->entries;
			entries.erase (std::remove_if (entries.begin (), entries.end (), [this] (const auto& e) { return e.owner == this; }),
			               entries.end ());
		}
		registry.reset ();
	}

private:
	std::weak_ptr<NSKeyValueObservers::Registry> registry;
};

} // namespace

const char* NSKeyValueObservation::className () const
{
	return "NSKeyValueObservation";
}

NSKeyValueObservers::NSKeyValueObservers () : registry (std::make_shared<Registry> ()) {}

NSKeyValueObservers::~NSKeyValueObservers () = default;

StrongRef<NSKeyValueObservation> NSKeyValueObservers::observe (std::string keyPath, Handler handler)
{
	// Created before the entry, which needs its address as owner.
	auto observation = StrongRef<NSKeyValueObservation>::adopt (new Observation (registry));
	std::lock_guard<std::recursive_mutex> lock (registry->mutex);
	registry->entries.push_back ({std::move (keyPath), std::move (handler), observation.get ()});
	return observation;
}

void NSKeyValueObservers::didChangeValueForKey (const std::string& keyPath)
{
	std::lock_guard<std::recursive_mutex> lock (registry->mutex);
	// By index: a handler may end observations (its own included).
	for (size_t i = 0; i < registry->entries.size (); ++i)
	{
		if (registry->entries[i].keyPath != keyPath)
			continue;
		// The copy keeps the handler alive while it runs, even if it erases its own entry or a new
		// observation reallocates the vector.
		Handler handler = registry->entries[i].handler;
		handler ();
	}
}

} // namespace platform
