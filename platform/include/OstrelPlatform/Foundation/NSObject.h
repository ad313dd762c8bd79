// Counted platform objects, as Foundation's NSObject.
#pragma once

#include "OstrelPlatform/Export.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace platform {

/** Base of every platform object: a thread-safe retain count that starts at 1
    (the creator's reference) and frees the object when it reaches 0, and a
    description for the log's %@. */
class OSTREL_PLATFORM_API NSObject
{
public:
	NSObject ();
	NSObject (const NSObject&) = delete;
	NSObject& operator= (const NSObject&) = delete;

	void retain () const;
	/** Retains unless the object is already being freed; false then. */
	bool tryRetain () const;
	void release () const;
	uint32_t retainCount () const;

	/** Text that %@ prints for this object. */
	virtual std::string description () const;
	virtual const char* className () const;

protected:
	virtual ~NSObject ();

private:
	mutable std::atomic<uint32_t> refCount {1};
};

} // namespace platform
