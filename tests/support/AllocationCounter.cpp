/*
 * Replaces the global operator new and delete, and in builds without a sanitizer glibc's malloc
 * family, with versions that note each call before doing the real work. The notes go to
 * thread-local counters that change while a counter object is open on the calling thread, so other
 * threads never disturb a measurement. Counter objects hold no state of their own: nested ones
 * share the same numbers, and the outermost one resets them.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_TESTS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_TESTS_ASAN 1
#endif
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OSTREL_TESTS_TSAN 1
#endif
#endif

namespace {

thread_local int countingDepth = 0;
thread_local size_t allocations = 0;
// Bytes of operator new this thread holds, against where counting began, and their highest.
thread_local long long liveBytes = 0;
thread_local long long highestBytes = 0;

inline void noteAllocation ()
{
	if (countingDepth > 0)
		++allocations;
}

inline void noteBytes (void* p, bool allocated)
{
	// A null pointer, from a failed allocation or a delete of null, holds no bytes.
	if (countingDepth == 0 || !p)
		return;
	// The usable size is taken instead of the requested one because the plain delete has just the
	// pointer: both sides then add and subtract the same figure.
	const auto bytes = static_cast<long long> (malloc_usable_size (p));
	liveBytes += allocated ? bytes : -bytes;
	// Freeing a block from before the scope can push liveBytes below zero, but the peak starts at
	// 0 and never falls, so peakBytes can cast it to an unsigned type.
	highestBytes = std::max (highestBytes, liveBytes);
}

} // namespace

namespace testing_support {

AllocationCounter::AllocationCounter ()
{
	// A nested counter keeps the running totals, so its count includes what the outer scope had
	// already seen.
	if (countingDepth++ == 0)
	{
		allocations = 0;
		liveBytes = 0;
		highestBytes = 0;
	}
}

AllocationCounter::~AllocationCounter ()
{
	--countingDepth;
}

size_t AllocationCounter::count () const
{
	return allocations;
}

size_t AllocationCounter::peakBytes () const
{
	return static_cast<size_t> (highestBytes);
}

bool AllocationCounter::countsMalloc ()
{
#if defined(OSTREL_TESTS_ASAN) || defined(OSTREL_TESTS_TSAN)
	return false;
#else
	return true;
#endif
}

bool AllocationCounter::available ()
{
#ifdef OSTREL_TESTS_TSAN
	return false;
#else
	return true;
#endif
}

} // namespace testing_support

// ThreadSanitizer's runtime owns operator new: nothing is counted there.
#ifndef OSTREL_TESTS_TSAN

// Replacing operator new here replaces it for the whole process, the loaded
// module included, since the executable's definition wins symbol lookup.
void* operator new (std::size_t size)
{
	noteAllocation ();
	// Zero bytes become one, since malloc (0) may return null, which would be taken here for
	// running out of memory.
	if (void* p = std::malloc (size ? size : 1))
	{
		noteBytes (p, true);
		return p;
	}
	throw std::bad_alloc ();
}

void* operator new[] (std::size_t size)
{
	// Counting is left to the scalar form, so noting it here as well would count the array form
	// twice.
	return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
	noteAllocation ();
	void* p = std::malloc (size ? size : 1);
	noteBytes (p, true);
	return p;
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
	return operator new (size, tag);
}

void operator delete (void* p) noexcept
{
	// The size must be read before free, while the block is still valid.
	noteBytes (p, false);
	std::free (p);
}

void operator delete[] (void* p) noexcept
{
	noteBytes (p, false);
	std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
	noteBytes (p, false);
	std::free (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
	noteBytes (p, false);
	std::free (p);
}

#endif

#if !defined(OSTREL_TESTS_ASAN) && !defined(OSTREL_TESTS_TSAN)
// glibc's own entry points, so the malloc family can be counted too.
extern "C" {
// Forwarding to these names keeps the replacements below from calling themselves without end.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t size)
{
	noteAllocation ();
	return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
	noteAllocation ();
	return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size)
{
	noteAllocation ();
	return __libc_realloc (p, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
	noteAllocation ();
	return __libc_memalign (alignment, size);
}

void* memalign (size_t alignment, size_t size)
{
	noteAllocation ();
	return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
	noteAllocation ();
	void* p = __libc_memalign (alignment, size);
	// Failure is reported through the return value, and *out keeps its old value.
	if (!p)
		return 12; // ENOMEM
	*out = p;
	return 0;
}
}
#endif
