// A counted reference to a platform object: what a strong pointer is under
// automatic reference counting.
#pragma once

#include <cstddef>
#include <utility>

namespace platform {

/** Holds one retain on a platform object (anything with retain() and
    release()). Storing a new object releases the old one; copies retain;
    destruction releases. */
template <typename T>
class StrongRef
{
public:
	StrongRef () = default;
	StrongRef (std::nullptr_t) {}
	StrongRef (const StrongRef& other) : object (other.object) { if (object) object->retain (); }
	StrongRef (StrongRef&& other) noexcept : object (std::exchange (other.object, nullptr)) {}
	template <typename U>
	StrongRef (const StrongRef<U>& other) : object (other.get ()) { if (object) object->retain (); }
	~StrongRef () { if (object) object->release (); }

	/** Takes over the caller's reference (a newly created object). */
	static StrongRef adopt (T* object)
	{
		StrongRef ref;
		ref.object = object;
		return ref;
	}
	/** Adds a reference of its own. */
	static StrongRef retain (T* object)
	{
		if (object)
			object->retain ();
		return adopt (object);
	}

	StrongRef& operator= (StrongRef other) noexcept
	{
		std::swap (object, other.object);
		return *this;
	}

	T* get () const { return object; }
	T* operator-> () const { return object; }
	T& operator* () const { return *object; }
	explicit operator bool () const { return object != nullptr; }
	bool operator== (const StrongRef& other) const { return object == other.object; }
	bool operator== (std::nullptr_t) const { return object == nullptr; }

	/** Gives up the reference without releasing it. */
	T* detach () { return std::exchange (object, nullptr); }

private:
	T* object = nullptr;
};

/** A new platform object, adopted: its creation reference is the only one. */
template <typename T, typename... Args>
StrongRef<T> makeStrong (Args&&... args)
{
	return StrongRef<T>::adopt (new T (std::forward<Args> (args)...));
}

} // namespace platform
