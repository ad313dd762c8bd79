// What one instance costs: the time of initialize (buses and 2112
// parameters) and the heap it keeps.
#include "host/Module.h"
#include "host/Plugin.h"

#include "OstrelPlatform/Runtime.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// Atomic because the replaced operators run on whatever thread allocates or frees.
std::atomic<long long> liveBytes {0};

host::Module& module ()
{
	static std::unique_ptr<host::Module> loaded = host::Module::load (OSTREL_BENCH_BUNDLE);
	return *loaded;
}

} // namespace

// Counting the heap the whole process holds through operator new, the
// module's included (the executable's definition serves every library).
void* operator new (std::size_t size)
{
	// A zero-size request must still yield a distinct non-null pointer, which malloc (0) does not
	// promise.
	void* p = std::malloc (size ? size : 1);
	if (!p)
		throw std::bad_alloc ();
	// Counts the usable size, not the requested one, because delete can ask malloc for the same
	// figure again and the two cancel exactly.
	liveBytes += static_cast<long long> (malloc_usable_size (p));
	return p;
}

void operator delete (void* p) noexcept
{
	if (p)
		liveBytes -= static_cast<long long> (malloc_usable_size (p));
	std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
	operator delete (p);
}

static void BM_Initialize (benchmark::State& state)
{
	const host::ClassRecord cls = module ().findClass ("Ostrel FX 16ch");
	for (auto _ : state)
	{
		state.PauseTiming ();
		auto plugin = std::make_unique<host::Plugin> (module (), cls);
		state.ResumeTiming ();
		plugin->initialize ();
		// Only initialize is timed. Destruction and the work it leaves behind finish while the
		// clock is stopped, so they cannot spill into the next iteration.
		state.PauseTiming ();
		plugin.reset ();
		platform::waitUntilIdle (std::chrono::seconds (10));
		state.ResumeTiming ();
	}
}
BENCHMARK (BM_Initialize)->Unit (benchmark::kMicrosecond);

static void BM_InstanceMemory (benchmark::State& state)
{
	const host::ClassRecord cls = module ().findClass ("Ostrel FX 16ch");
	long long bytes = 0;
	for (auto _ : state)
	{
		// Both readings are taken when the platform is idle, so late frees stay out of the
		// baseline and late allocations are included.
		platform::waitUntilIdle (std::chrono::seconds (10));
		const long long before = liveBytes.load ();
		auto plugin = std::make_unique<host::Plugin> (module (), cls);
		plugin->initialize ();
		platform::waitUntilIdle (std::chrono::seconds (10));
		// Overwritten in each iteration: the last instance is reported, after earlier ones have
		// paid for allocations made only on first use.
		bytes = liveBytes.load () - before;
		plugin.reset ();
	}
	state.counters["bytes_per_instance"] = static_cast<double> (bytes);
}
BENCHMARK (BM_InstanceMemory)->Iterations (5)->Unit (benchmark::kMicrosecond);
