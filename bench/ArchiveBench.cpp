// Keyed archives at 10k, 100k and 1M objects, each way: the time per object
// should stay flat as the archive grows.
#include "OstrelPlatform/Foundation/NSArray.h"
#include "OstrelPlatform/Foundation/NSDictionary.h"
#include "OstrelPlatform/Foundation/NSKeyedArchiver.h"
#include "OstrelPlatform/Foundation/NSNumber.h"

#include <benchmark/benchmark.h>

namespace {

/** Reals in one array (range(1) == 0), or small dictionaries of one number each (1). */
platform::StrongRef<platform::NSObject> stateOf (int64_t objects, int64_t shape)
{
	std::vector<platform::StrongRef<platform::NSObject>> items;
	items.reserve (static_cast<size_t> (objects));
	// Every number differs from the others, in both shapes, so no two items carry the same value.
	for (int64_t i = 0; i < objects; ++i)
		if (shape == 0)
			items.push_back (platform::NSNumber::numberWithDouble (0.5 + static_cast<double> (i)));
		else
			items.push_back (platform::NSDictionary::dictionaryWithEntries ({{"index", platform::NSNumber::numberWithLongLong (i)}}));
	return platform::NSArray::arrayWithObjects (std::move (items));
}

// Call it after the timing loop, when the iteration count is final. The rate is objects per second
// and kInvert turns it over: 10 iterations of 100000 objects in 0.25 s give 250n. A dictionary and
// the number inside it count as one object.
void perObject (benchmark::State& state)
{
	// Seconds per object (printed with an SI prefix: 250n is 250 ns).
	state.counters["per_object"] = benchmark::Counter (
	    static_cast<double> (state.iterations ()) * static_cast<double> (state.range (0)),
	    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ArchiveWrite (benchmark::State& state)
{
	// Built before the loop, so making the objects is not timed.
	platform::StrongRef<platform::NSObject> root = stateOf (state.range (0), state.range (1));
	for (auto _ : state)
	{
		// The archive is released at the end of each iteration, so freeing it is part of the
		// measured time.
		platform::StrongRef<platform::NSData> data = platform::NSKeyedArchiver::archivedDataWithRootObject (root.get (), false, nullptr);
		benchmark::DoNotOptimize (data.get ());
	}
	perObject (state);
}

void BM_ArchiveRead (benchmark::State& state)
{
	// One archive serves all iterations; the objects it was made from are gone before timing
	// starts.
	platform::StrongRef<platform::NSData> data = platform::NSKeyedArchiver::archivedDataWithRootObject (stateOf (state.range (0), state.range (1)).get (), false, nullptr);
	for (auto _ : state)
	{
		platform::StrongRef<platform::NSObject> back = platform::NSKeyedUnarchiver::unarchiveTopLevelObjectWithData (data.get (), nullptr);
		if (!back)
			state.SkipWithError ("the archive did not read back");
		benchmark::DoNotOptimize (back.get ());
	}
	perObject (state);
	state.counters["archive_bytes"] = static_cast<double> (data->length ());
}

// The order in Args is what the benchmarks read back: range(0) is the object count, range(1) the
// shape. Two shapes at three sizes make six runs of each benchmark.
void sizes (benchmark::internal::Benchmark* b)
{
	for (int64_t shape : {0, 1})
		for (int64_t objects : {10000, 100000, 1000000})
			b->Args ({objects, shape});
	b->ArgNames ({"objects", "dictionaries"})->Unit (benchmark::kMillisecond);
}

BENCHMARK (BM_ArchiveWrite)->Apply (sizes);
BENCHMARK (BM_ArchiveRead)->Apply (sizes);

} // namespace
