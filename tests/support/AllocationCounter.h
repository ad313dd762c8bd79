// Counts heap allocations made by the current thread while a scope is open.
#pragma once

#include <cstddef>

namespace testing_support {

/** Counts every operator new and malloc-family call of this thread, in this
    process and the libraries it loads, between construction and count(). */
class AllocationCounter
{
public:
	AllocationCounter ();
	~AllocationCounter ();
	size_t count () const;
	/** The most bytes of operator new this thread held at once, above what it held at construction. */
	size_t peakBytes () const;

	/** False where the sanitizer runtime owns malloc: then only operator new is counted. */
	static bool countsMalloc ();
	/** False under ThreadSanitizer, whose runtime owns operator new too: nothing is counted. */
	static bool available ();
};

} // namespace testing_support
