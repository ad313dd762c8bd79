// process through the module: outputs are always defined, and the audio thread
// allocates nothing.
#include "support/AllocationCounter.h"
#include "support/Bundle.h"
#include "support/ScriptedAudioUnit.h"

#include "parameters/ParameterIds.h"

#include "host/Notes.h"
#include "host/ProcessBuffers.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "public.sdk/source/vst/vsteventshelper.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testing_support::AllocationCounter;

namespace {

// Calls process directly and checks what is left in the host's buffers: silence in the outputs
// when no rack is there, inputs untouched, and kResultOk even for calls with missing buffers or no
// samples. fill writes one value into inputs and outputs alike; a non-zero one makes an output the
// processor skipped stand out. The last test shows that the allocation counter the first one
// relies on does see allocations.
void fill (host::ProcessBuffers& buffers, float value)
{
	for (auto dir : {kInput, kOutput})
		for (int32 bus = 0; bus < buffers.busCount (dir); ++bus)
			for (int32 c = 0; c < buffers.channelCount (dir, bus); ++c)
				std::fill_n (buffers.channel (dir, bus, c), buffers.maxSamples (), value);
}

} // namespace

TEST (Process, WritesSilenceIntoEveryOutputWithoutAllocating)
{
	// No rack at all: the processor's own silence path.
	testing_support::ScriptedRack::instance ().install (testing_support::ScriptedRack::Delivery::none);
	auto module = testing_support::loadBundle ();
	for (const char* cls : testing_support::kClassNames)
	{
		SCOPED_TRACE (cls);
		host::Plugin plugin (*module, module->findClass (cls));
		plugin.initialize ();
		ProcessSetup setup {kRealtime, kSample32, 256, 48000.0};
		ASSERT_EQ (plugin.processor ()->setupProcessing (setup), kResultOk);
		ASSERT_EQ (plugin.component ()->setActive (true), kResultOk);

		host::ProcessBuffers buffers (plugin.component (), 256);
		fill (buffers, 0.75f);
		Event note {};
		host::noteOnEvent (note, 0, 60, 0.8f);
		// A note and two parameter changes are queued so that the allocation count also covers a
		// block carrying events and automation.
		buffers.inputEvents ().addEvent (note);
		buffers.inputChanges ().add (1, 10, 0.3);
		buffers.inputChanges ().add (tavok::midiParameterId (0, 7), 20, 0.9);

		size_t allocations = 0;
		tresult result = kResultFalse;
		ProcessData& data = buffers.data (256);
		{
			// The counter lives only around process: buffers.data () runs before it and the checks
			// after it, so what the test itself allocates there is not counted.
			AllocationCounter counter;
			result = plugin.processor ()->process (data);
			allocations = counter.count ();
		}
		EXPECT_EQ (result, kResultOk);
		EXPECT_EQ (allocations, 0u);
		for (int32 bus = 0; bus < buffers.busCount (kOutput); ++bus)
		{
			for (int32 c = 0; c < 2; ++c)
				for (int32 i = 0; i < 256; ++i)
					ASSERT_EQ (buffers.channel (kOutput, bus, c)[i], 0.f) << "bus " << bus << " ch " << c;
			// One bit per channel: 3 is binary 11, both channels of the stereo bus marked silent.
			EXPECT_EQ (data.outputs[bus].silenceFlags, 3u);
		}
		// Inputs are the host's: never written.
		for (int32 bus = 0; bus < buffers.busCount (kInput); ++bus)
			EXPECT_EQ (buffers.channel (kInput, bus, 0)[0], 0.75f);
		EXPECT_EQ (plugin.component ()->setActive (false), kResultOk);
	}
}

TEST (Process, ToleratesFlushCallsAndMissingBuffers)
{
	auto module = testing_support::loadBundle ();
	host::Plugin plugin (*module, module->findClass ("Ostrel FX"));
	plugin.initialize ();

	// A parameter flush: no samples, no buffers.
	ProcessData flush;
	EXPECT_EQ (plugin.processor ()->process (flush), kResultOk);

	// Buses without channel pointers, and a channel pointer missing.
	AudioBusBuffers outputs {};
	// The bus claims two channels but has no pointer array, so numChannels alone must not lead to
	// a dereference.
	outputs.numChannels = 2;
	outputs.channelBuffers32 = nullptr;
	ProcessData data;
	data.numSamples = 64;
	data.numOutputs = 1;
	data.outputs = &outputs;
	EXPECT_EQ (plugin.processor ()->process (data), kResultOk);

	float left[64];
	std::fill_n (left, 64, 1.f);
	Sample32* channels[2] = {left, nullptr};
	outputs.channelBuffers32 = channels;
	// The left channel must be cleared although the right pointer is null; sample 63 is the last
	// of the block.
	EXPECT_EQ (plugin.processor ()->process (data), kResultOk);
	EXPECT_EQ (left[63], 0.f);

	// A negative block length writes nothing.
	left[0] = 1.f;
	// left[0] was put back to 1 because the call before had cleared it. Taken as an unsigned size,
	// -5 would be a huge length.
	data.numSamples = -5;
	EXPECT_EQ (plugin.processor ()->process (data), kResultOk);
	EXPECT_EQ (left[0], 1.f);
}

TEST (Process, AllocationCounterSeesTheModulesAllocations)
{
	// The zero above means something only if allocations inside the module are seen.
	if (!AllocationCounter::available ())
		GTEST_SKIP () << "allocations are not counted under this sanitizer";
	auto module = testing_support::loadBundle ();
	size_t allocations = 0;
	{
		AllocationCounter counter;
		host::Plugin plugin (*module, module->findClass ("Ostrel"));
		allocations = counter.count ();
	}
	EXPECT_GT (allocations, 0u);
}
