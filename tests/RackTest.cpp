// The reference rack, found in the bundle and played through the built
// module as a host plays it.
#include "support/AllocationCounter.h"
#include "support/Bundle.h"
#include "support/Files.h"
#include "support/Lines.h"
#include "support/MainThreadHere.h"
#include "support/ScriptedAudioUnit.h"
#include "support/StateStreams.h"
#include "support/UnitArrival.h"

#include "parameters/ParameterIds.h"
#include "processor/LogLines.h"

#include "host/ComponentHandler.h"
#include "host/MemoryStream.h"
#include "host/Notes.h"
#include "host/ProcessBuffers.h"

#include "OstrelPlatform/AppKit/NSView.h"
#include "OstrelPlatform/Foundation/NSArray.h"
#include "OstrelPlatform/Foundation/NSNumber.h"
#include "OstrelPlatform/LogCapture.h"
#include "OstrelPlatform/Runtime.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "public.sdk/source/vst/vsteventshelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <tuple>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Plays the rack from the bundle through the module and measures the result: pitch, level, timing,
// events, saved states, programs and what the host is told. A test opens a plug-in, lets render
// run blocks while a callback queues notes and changes, and judges the collected samples with rms
// and pitch. States travel between instances as saved bytes. The rack arrives after initialize has
// returned, so tests either wait for the platform to be idle or go on without waiting where that
// is the very thing they check.
constexpr double kRate = 48000;
// Serves both as the maximum given to setupProcessing and as the length of each rendered block.
// Tests count time in these blocks, so block 20 starts at sample 10240, and an event offset has to
// stay below 512.
constexpr int32 kBlock = 512;

} // namespace

class RackTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		// The registration holds for the whole process, so it cannot be undone by the fixture of
		// one test. Skipping in SetUp keeps the test body from running at all.
		if (testing_support::ScriptedRack::instance ().installed ())
			GTEST_SKIP () << "a scripted rack is registered in this process; run this test alone (ctest does)";
	}

	void effectChangesATone (host::Plugin& plugin);

	/** A class of the module with the rack wired at 48 kHz. */
	std::unique_ptr<host::Plugin> openClass (const char* cls, double rate = kRate)
	{
		auto plugin = std::make_unique<host::Plugin> (*module, module->findClass (cls));
		plugin->initialize ();
		ProcessSetup setup {kRealtime, kSample32, kBlock, rate};
		plugin->processor ()->setupProcessing (setup);
		EXPECT_TRUE (platform::waitUntilIdle (std::chrono::seconds (10)));
		EXPECT_EQ (plugin->component ()->setActive (true), kResultOk);
		EXPECT_EQ (log.count (std::string (tavok::logline::kUnitArrivedPrefix) + "(nil)"), 0u) << "the rack is in the bundle";
		return plugin;
	}

	// What render collected. Only the left channels are kept, so a fault on the right alone does
	// not show in tests that use this.
	struct Output
	{
		std::vector<std::vector<float>> left; // per bus
		// Positions count from the start of the render call, so a second call on the same plug-in
		// starts at 0 again.
		std::vector<std::pair<int64, Event>> events; // absolute sample, event
	};

	/** Renders `blocks` blocks; `before` may add events and changes to each block first. */
	Output render (host::Plugin& plugin, host::ProcessBuffers& buffers, int blocks,
	               const std::function<void (int block)>& before = {})
	{
		// The callback runs before the block is processed, which makes what it queues part of that
		// same block. Samples are appended bus by bus, so sample i of a bus is the i-th since the
		// call began.
		Output output;
		output.left.resize (static_cast<size_t> (buffers.busCount (kOutput)));
		for (int block = 0; block < blocks; ++block)
		{
			if (before)
				before (block);
			plugin.processor ()->process (buffers.data (kBlock));
			for (int32 bus = 0; bus < buffers.busCount (kOutput); ++bus)
			{
				const float* left = buffers.channel (kOutput, bus, 0);
				output.left[static_cast<size_t> (bus)].insert (output.left[static_cast<size_t> (bus)].end (), left, left + kBlock);
			}
			// The block's start is added to the event's offset: offset 10 in block 3 becomes 3 *
			// 512 + 10 = 1546.
			for (int32 i = 0; i < buffers.outputEvents ().getEventCount (); ++i)
				output.events.push_back ({int64 (block) * kBlock + buffers.outputEvents ().at (i).sampleOffset,
				                          buffers.outputEvents ().at (i)});
			// Comes last, after the block's samples and events have been copied out.
			buffers.advance ();
		}
		return output;
	}

	// Takes the rack's scale of 0 to 100 and queues the normalized value at the block's first
	// sample. It changes nothing until the next process call. MIDI parameters are added to the
	// changes directly, with values from 0 to 1.
	static void set (host::ProcessBuffers& buffers, ParamID id, double value) { buffers.inputChanges ().add (id, 0, value / 100.0); }

	/** A saved state of the rack naming no preset: parameter `id` at `value` (0 to 100), the others at 0. */
	static std::vector<uint8_t> stateWith (ParamID id, double value)
	{
		std::vector<platform::StrongRef<platform::NSObject>> values;
		// The array holds the 32 values in the order of their ids, so id sits at index id - 1.
		// savedValue reads it back by the same rule.
		for (ParamID i = 1; i <= 32; ++i)
			values.push_back (platform::NSNumber::numberWithDouble (i == id ? value : 0.0));
		return testing_support::stream (platform::NSDictionary::dictionaryWithEntries ({
		                                    {"version", platform::NSNumber::numberWithLongLong (1)},
		                                    {"parameters", platform::NSArray::arrayWithObjects (std::move (values))},
		                                }).get ());
	}

	/** The normalized value of rack parameter `id` in what the plug-in saves now; -1 where the state lacks it. */
	static double savedValue (host::Plugin& plugin, ParamID id) { return valueIn (testing_support::save (plugin), id); }

	/** The normalized value of rack parameter `id` in a saved state; -1 where the state lacks it. */
	static double valueIn (const std::vector<uint8_t>& saved, ParamID id)
	{
		auto archive = platform::NSData::dataWithVector (std::vector<uint8_t> (saved.begin () + 4, saved.end ()));
		platform::NSError* error = nullptr;
		platform::StrongRef<platform::NSObject> state = platform::NSKeyedUnarchiver::unarchiveTopLevelObjectWithData (archive.get (), &error);
		auto* dictionary = dynamic_cast<platform::NSDictionary*> (state.get ());
		auto* parameters = dictionary ? dynamic_cast<platform::NSArray*> (dictionary->objectForKey ("parameters")) : nullptr;
		auto* value = parameters ? dynamic_cast<platform::NSNumber*> (parameters->objectAtIndex (id - 1)) : nullptr;
		return value ? value->doubleValue () / 100.0 : -1.0;
	}

	/** The saved state of a new instance of `cls` after one block that sets these parameters (0 to 100). */
	std::vector<uint8_t> stateAfterSetting (const char* cls, const std::vector<std::pair<ParamID, double>>& values)
	{
		auto plugin = openClass (cls);
		host::ProcessBuffers buffers (plugin->component (), kBlock);
		// One block is needed because the changes are queued for the processor: a state saved
		// before it would not have been through the process call that carries them.
		render (*plugin, buffers, 1, [&] (int) {
			for (const auto& [id, value] : values)
				set (buffers, id, value);
		});
		host::MemoryStream state;
		EXPECT_EQ (plugin->component ()->getState (&state), kResultOk);
		plugin->component ()->setActive (false);
		return state.data ();
	}

	static void note (host::ProcessBuffers& buffers, int16 channel, int16 pitch, bool on, int32 offset = 0)
	{
		// The offset counts from the start of the next block to be processed. Note-on and note-off
		// have to agree in channel and pitch to belong together, as no note id is given.
		Event e {};
		if (on)
			host::noteOnEvent (e, channel, pitch, 0.8f, -1, -1, 0, offset);
		else
			host::noteOffEvent (e, channel, pitch, 0.f, -1, 0, offset);
		buffers.inputEvents ().addEvent (e);
	}

	// Samples before from are left out, usually to skip a note's onset. If that leaves none, the
	// result is 0 and not a division by zero.
	static double rms (const std::vector<float>& x, size_t from = 0)
	{
		double sum = 0;
		for (size_t i = from; i < x.size (); ++i)
			sum += double (x[i]) * x[i];
		return x.size () > from ? std::sqrt (sum / double (x.size () - from)) : 0;
	}

	/** The fundamental by autocorrelation, between 50 Hz and 2 kHz at 48 kHz (twice that at 96). */
	static double pitch (const std::vector<float>& x, size_t from, double rate = kRate)
	{
		// Reads up to x[from + 8192 + 958], so x needs at least from + 9151 samples. With from at
		// 8192 that is 17343, which the 60 blocks rendered for pitch tests, 30720 samples, cover.
		const size_t n = 8192;
		size_t bestLag = 0;
		double best = 0;
		std::vector<double> r (1000, 0);
		// A lag is a period in samples. At 48 kHz, 24 is 2000 Hz and 960 is 50 Hz; at 96 kHz the
		// same lags mean 4000 and 100 Hz.
		for (size_t lag = 24; lag < 960; ++lag)
		{
			double sum = 0;
			for (size_t i = from; i < from + n; ++i)
				sum += double (x[i]) * x[i + lag];
			r[lag] = sum;
		}
		// The first peak that comes near the strongest one is the period.
		for (size_t lag = 24; lag < 960; ++lag)
			best = std::max (best, r[lag]);
		// Twice the period matches almost as well as the period itself, so taking the strongest
		// peak could report a note an octave too low. The bounds keep both neighbours within the
		// lags that were computed.
		for (size_t lag = 25; lag + 1 < 960; ++lag)
			if (r[lag] > 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
			{
				bestLag = lag;
				break;
			}
		// No peak was found. 0 Hz fails a comparison with any note.
		if (!bestLag)
			return 0;
		// Parabolic refinement around the peak.
		const double a = r[bestLag - 1], b = r[bestLag], c = r[bestLag + 1];
		// Whole lags are too coarse: near 440 Hz, 109 gives 440.4 and 110 gives 436.4, a step of
		// 0.9 percent, while the tests allow 0.5. With a = 8, b = 10 and c = 9 the shift is 0.5 *
		// -1 / -3 = 0.17, so lag 109 becomes 109.17, or 439.7 Hz.
		const double shift = 0.5 * (a - c) / (a - 2 * b + c);
		return rate / (double (bestLag) + shift);
	}

	// Declared above module, so capturing begins before the module is loaded and ends after it has
	// been released.
	platform::LogCapture log;
	std::unique_ptr<host::Module> module = testing_support::loadBundle ();
};

TEST_F (RackTest, NotesSoundAtTheirPitch)
{
	for (int16 key : {45, 57, 69, 76})
	{
		// A new instance for each key, so that no earlier note still rings into the measurement.
		auto plugin = openClass ("Ostrel");
		host::ProcessBuffers buffers (plugin->component (), kBlock);
		const Output out = render (*plugin, buffers, 60, [&] (int block) {
			if (block == 0)
			{
				set (buffers, 2, 0);    // no detune
				set (buffers, 11, 0);   // no vibrato
				note (buffers, 0, key, true);
			}
		});
		// Equal temperament around key 69 at 440 Hz: key 57 is twelve semitones lower and gives
		// 220.
		const double expected = 440.0 * std::pow (2.0, (key - 69) / 12.0);
		// Starts 16 blocks in, at sample 8192, once the onset of the note is over.
		const double measured = pitch (out.left[0], 8192);
		EXPECT_NEAR (measured, expected, expected * 0.005) << "key " << key;
		EXPECT_GT (rms (out.left[0], 4096), 0.01);
		plugin->component ()->setActive (false);
	}
}

TEST_F (RackTest, ANoteSoundsAtItsOffsetInTheBlock)
{
	// Well into the song, a note at sample 300 of a block: under the
	// event-time rule of Apple's audio units (sample times on the render time
	// stamp's line, earlier ones meaning now), it sounds at that sample.
	auto plugin = openClass ("Ostrel");
	host::ProcessBuffers buffers (plugin->component (), kBlock);
	constexpr int kNoteBlock = 20;
	constexpr int32 kOffset = 300;
	// Lives outside the callback because noteOnEvent fills it and returns a reference to it.
	Event on {};
	const Output out = render (*plugin, buffers, kNoteBlock + 2, [&] (int block) {
		if (block == kNoteBlock)
			buffers.inputEvents ().addEvent (host::noteOnEvent (on, 0, 69, 1.f, -1, -1, 0, kOffset));
	});
	const auto& left = out.left[0];
	const size_t blockStart = static_cast<size_t> (kNoteBlock) * kBlock;
	// The note belongs at 20 * 512 + 300 = 10540. Up to there the output has to be exactly zero,
	// so a note moved to the start of its block fails at once.
	for (size_t i = 0; i < blockStart + kOffset; ++i)
		ASSERT_EQ (left[i], 0.f) << "sound before the note, at sample " << i;
	// An onset may rise from zero, so the first sample alone proves little. One sample above the
	// threshold within 64, about 1.3 ms, is enough.
	bool sounds = false;
	for (size_t i = blockStart + kOffset; i < blockStart + kOffset + 64; ++i)
		sounds = sounds || std::abs (left[i]) > 1e-6f;
	EXPECT_TRUE (sounds) << "the note starts at its offset";
	plugin->component ()->setActive (false);
}

TEST_F (RackTest, EffectChangesItsInput)
{
	for (const char* cls : {"Ostrel FX", "Ostrel FX 16ch"})
	{
		SCOPED_TRACE (cls);
		auto plugin = openClass (cls);
		effectChangesATone (*plugin);
		plugin->component ()->setActive (false);
	}
}

// Feeds a tone to an activated effect and compares each output bus with what went in. It has to
// pass the signal on, alter it, and keep its level. Used for the effect with one bus and the one
// with eight, so it asks the buffers for the number of buses.
void RackTest::effectChangesATone (host::Plugin& plugin)
{
	host::ProcessBuffers buffers (plugin.component (), kBlock);
	std::vector<float> dry;
	int64 t = 0;
	// A -6 dBFS tone into every input bus, at the effect's default settings,
	// long enough for its echoes to add to it.
	const Output out = render (plugin, buffers, 200, [&] (int) {
		// t is not reset between blocks, so the sine runs on without a jump at block borders,
		// which would add clicks to the input.
		for (int32 i = 0; i < kBlock; ++i, ++t)
		{
			const float x = 0.5f * static_cast<float> (std::sin (2 * M_PI * 220.0 * double (t) / kRate));
			for (int32 bus = 0; bus < buffers.busCount (kInput); ++bus)
			{
				buffers.channel (kInput, bus, 0)[i] = x;
				buffers.channel (kInput, bus, 1)[i] = x;
			}
			dry.push_back (x);
		}
	});
	for (size_t bus = 0; bus < out.left.size (); ++bus)
	{
		SCOPED_TRACE ("bus " + std::to_string (bus));
		// Sums the squared differences sample by sample against the recorded input. An effect that
		// merely copied its input would give 0. The comparison needs output and input to line up,
		// which they do with no look-ahead by default.
		double difference = 0;
		for (size_t i = 0; i < dry.size (); ++i)
			difference += std::pow (double (out.left[bus][i]) - dry[i], 2);
		const double wet = rms (out.left[bus], 4096);
		EXPECT_GT (wet, 0.05) << "it passes the input on";
		EXPECT_GT (std::sqrt (difference / double (dry.size ())), 0.05) << "and changes it";
		// About unity gain, and nothing near full scale.
		float peak = 0;
		// The tone peaks at 0.5. Three decibels more is 0.5 * 1.41 = 0.71, three less 0.5 * 0.71 =
		// 0.35. The peak covers the whole render, so a burst at the start counts too.
		for (float v : out.left[bus])
			peak = std::max (peak, std::abs (v));
		EXPECT_LT (peak, 0.71f) << "at most 3 dB above the tone's -6 dBFS";
		EXPECT_GT (peak, 0.35f) << "at most 3 dB below it";
	}
}

TEST_F (RackTest, EightBusVariantsRoute)
{
	{
		auto plugin = openClass ("Ostrel 16ch");
		host::ProcessBuffers buffers (plugin->component (), kBlock);
		// Channel 11 plays on bus 11 mod 8 = 3.
		const Output out = render (*plugin, buffers, 20, [&] (int block) {
			if (block == 0)
				note (buffers, 11, 60, true);
		});
		// Comparing two truth values tests both directions: bus 3 must sound, and the seven others
		// must stay quiet.
		for (size_t bus = 0; bus < 8; ++bus)
			EXPECT_EQ (rms (out.left[bus]) > 0.01, bus == 3) << "bus " << bus;
		plugin->component ()->setActive (false);
	}
	{
		auto plugin = openClass ("Ostrel FX 16ch");
		host::ProcessBuffers buffers (plugin->component (), kBlock);
		int64 t = 0;
		const Output out = render (*plugin, buffers, 20, [&] (int) {
			// Only the left channel of input bus 5 is fed; render keeps the left outputs, so this
			// is enough to see where the signal goes.
			for (int32 i = 0; i < kBlock; ++i, ++t)
				buffers.channel (kInput, 5, 0)[i] = 0.5f * static_cast<float> (std::sin (2 * M_PI * 330.0 * double (t) / kRate));
		});
		for (size_t bus = 0; bus < 8; ++bus)
			EXPECT_EQ (rms (out.left[bus]) > 0.01, bus == 5) << "bus " << bus;
		plugin->component ()->setActive (false);
	}
}

TEST_F (RackTest, EveryBusPlaysAtTheHostsRate)
{
	// At a rate other than the unit's own (48 kHz), every bus is in the
	// host's format: each of the eight parts sounds at its note's pitch, and
	// the effect passes a tone through its sixth bus at the tone's pitch.
	constexpr double kHighRate = 96000;
	{
		auto plugin = openClass ("Ostrel 16ch", kHighRate);
		host::ProcessBuffers buffers (plugin->component (), kBlock);
		// Eight different keys, one for each channel, so that two buses with their parts exchanged
		// would show up as wrong pitches.
		constexpr std::array<int16, 8> kKeys {57, 60, 62, 64, 65, 67, 69, 71};
		const Output out = render (*plugin, buffers, 60, [&] (int block) {
			if (block != 0)
				return;
			set (buffers, 2, 0);  // no detune
			set (buffers, 11, 0); // no vibrato
			for (int16 channel = 0; channel < 8; ++channel)
				note (buffers, channel, kKeys[static_cast<size_t> (channel)], true);
		});
		for (size_t bus = 0; bus < 8; ++bus)
		{
			const double expected = 440.0 * std::pow (2.0, (kKeys[bus] - 69) / 12.0);
			// The rate has to be passed here too. A bus still rendered for 48 kHz would measure an
			// octave too high: key 69 on bus 6 would read 880 Hz and not 440.
			EXPECT_NEAR (pitch (out.left[bus], 8192, kHighRate), expected, expected * 0.005) << "bus " << bus;
		}
		plugin->component ()->setActive (false);
	}
	{
		auto plugin = openClass ("Ostrel FX 16ch", kHighRate);
		host::ProcessBuffers buffers (plugin->component (), kBlock);
		int64 t = 0;
		const Output out = render (*plugin, buffers, 60, [&] (int block) {
			if (block == 0)
				set (buffers, 6, 0); // no echoes in the mix
			for (int32 i = 0; i < kBlock; ++i, ++t)
				buffers.channel (kInput, 5, 0)[i] = 0.5f * static_cast<float> (std::sin (2 * M_PI * 330.0 * double (t) / kHighRate));
		});
		// At this rate 330 Hz has a period of about 291 samples, well inside the lags that pitch
		// searches.
		EXPECT_NEAR (pitch (out.left[5], 8192, kHighRate), 330.0, 330.0 * 0.005);
		plugin->component ()->setActive (false);
	}
}

TEST_F (RackTest, ArpeggiatorFollowsTheHostsTempo)
{
	auto plugin = openClass ("Ostrel");
	host::ProcessBuffers buffers (plugin->component (), kBlock, host::Transport {kRate, 120.0, 4, 4, true});
	const Output out = render (*plugin, buffers, 60, [&] (int block) {
		if (block == 0)
		{
			set (buffers, 14, 100); // arpeggiator on
			set (buffers, 15, 60);  // sixteenths
			note (buffers, 0, 60, true);
			note (buffers, 0, 64, true);
		}
	});
	// Note-offs are left out; just the starts of the steps are compared with the beat.
	std::vector<std::pair<int64, int>> ons;
	for (const auto& [at, event] : out.events)
		if (event.type == Event::kNoteOnEvent)
			ons.push_back ({at, event.noteOn.pitch});
	// A sixteenth at 120 beats per minute is 6000 samples at 48 kHz.
	ASSERT_GE (ons.size (), 5u);
	// 60 blocks are 30720 samples, so steps can start at 0, 6000 and so on up to 30000. Step 3 is
	// due at 18000, which is offset 80 of block 35: notes must land inside blocks, not at their
	// edges. Two held keys take turns, the lower one first.
	for (size_t i = 0; i < ons.size (); ++i)
	{
		EXPECT_EQ (ons[i].first, int64 (i) * 6000) << "step " << i;
		EXPECT_EQ (ons[i].second, i % 2 ? 64 : 60);
	}
	EXPECT_GT (rms (out.left[0]), 0.01) << "and it plays them";
	plugin->component ()->setActive (false);
}

TEST_F (RackTest, ANewInstanceShowsTheRacksValues)
{
	for (const char* cls : {"Ostrel", "Ostrel FX 16ch"})
	{
		SCOPED_TRACE (cls);
		auto plugin = std::make_unique<host::Plugin> (*module, module->findClass (cls));
		// Created with one reference that belongs to the test. At the end the controller is told
		// to drop the handler before that reference is released, so that it does not call a
		// handler that is gone.
		auto* handler = new host::ComponentHandler;
		plugin->initialize ();
		// Set before the wait, so the handler is already in place when the rack arrives, and a
		// call made from another thread would be recorded.
		plugin->controller ()->setComponentHandler (handler);
		ASSERT_TRUE (platform::waitUntilIdle (std::chrono::seconds (10)));
		EXPECT_TRUE (handler->edits ().empty ()) << "no host thread was at hand when the unit came";

		// The rack's own values, from a unit of the same kind made directly.
		std::promise<platform::StrongRef<platform::AUAudioUnit>> made;
		const bool effect = std::string (cls).find ("FX") != std::string::npos;
		platform::AUAudioUnit::instantiateWithComponentDescription (
		    {effect ? platform::FourCC ("aumf") : platform::FourCC ("aumu"), effect ? platform::FourCC ("auf8") : platform::FourCC ("auge"), platform::FourCC ("TVOK"), 0, 0}, 0,
		    [&made] (platform::AUAudioUnit* unit, platform::NSError*) { made.set_value (platform::StrongRef<platform::AUAudioUnit>::retain (unit)); });
		platform::StrongRef<platform::AUAudioUnit> reference = made.get_future ().get ();
		ASSERT_TRUE (reference);
		size_t differ = 0;
		for (ParamID id = 1; id <= 32; ++id)
		{
			platform::AUParameter* parameter = reference->parameterTree ()->parameterWithAddress (id);
			// The rack counts from 0 to 100 and the host from 0 to 1. An address without a
			// parameter is expected to read 0.
			const double expected = parameter ? parameter->value () / 100.0 : 0.0;
			EXPECT_NEAR (plugin->controller ()->getParamNormalized (id), expected, 1e-6) << "parameter " << id;
			// Guards the comparison above: if both sides were zero throughout, they would agree
			// without proving that values came across.
			differ += expected != 0.0;
		}
		EXPECT_GT (differ, 4u) << "the rack's values are not all zero";
		EXPECT_TRUE (handler->edits ().empty ()) << "nothing from inside getParamNormalized";
		host::MemoryStream saved;
		// The notice that values changed is held back until a host call during which calling back
		// is allowed. Saving is such a call; getParamNormalized is not.
		plugin->component ()->getState (&saved); // a call that may call back
		const auto edits = handler->edits ();
		// One restart stands for all the changed values, and it has to arrive on the thread that
		// made the call.
		ASSERT_EQ (edits.size (), 1u);
		EXPECT_EQ (edits[0].kind, host::Edit::restart);
		EXPECT_EQ (static_cast<int32> (edits[0].value), kParamValuesChanged);
		EXPECT_EQ (edits[0].thread, std::this_thread::get_id ());
		plugin->controller ()->setComponentHandler (nullptr);
		handler->release ();
	}
}

TEST_F (RackTest, ARestoreRightAfterCreationIsReadAtOnce)
{
	// As a host reopens a project: create, restore at once, read every
	// parameter. The restore waits for the unit, so the first read is the state's.
	for (const char* cls : {"Ostrel", "Ostrel 16ch", "Ostrel FX", "Ostrel FX 16ch"})
	{
		SCOPED_TRACE (cls);
		const std::vector<uint8_t> saved = stateAfterSetting (cls, {{1, 37}, {2, 61}});
		auto plugin = std::make_unique<host::Plugin> (*module, module->findClass (cls));
		auto* handler = new host::ComponentHandler;
		plugin->initialize ();
		plugin->controller ()->setComponentHandler (handler);
		host::MemoryStream state (saved);
		const auto start = std::chrono::steady_clock::now ();
		// No wait for idle before this line: the restore has to cope with a rack that may still be
		// on its way. A wait here would take away what the test is about.
		ASSERT_EQ (plugin->component ()->setState (&state), kResultOk);
		const auto waited = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now () - start).count ();
		// Printed for information; no limit is checked, as the time depends on the machine.
		std::printf ("%s: setState took %.2f ms, the unit's arrival included\n", cls, waited);
		EXPECT_NEAR (plugin->controller ()->getParamNormalized (1), 0.37, 1e-6);
		EXPECT_NEAR (plugin->controller ()->getParamNormalized (2), 0.61, 1e-6);
		ASSERT_FALSE (handler->edits ().empty ()) << "told within setState";
		EXPECT_EQ (handler->edits ().back ().kind, host::Edit::restart);
		host::MemoryStream again;
		ASSERT_EQ (plugin->component ()->getState (&again), kResultOk);
		// Compared byte for byte, so saving has to write the same state in the same way each time.
		EXPECT_EQ (again.data (), saved);
		plugin->controller ()->setComponentHandler (nullptr);
		handler->release ();
	}
}

TEST_F (RackTest, ASaveWhileAnotherThreadRestoresIsOneStateOrTheOther)
{
	// An autosave thread saves while the host restores, state after state,
	// on another: every save is a whole state, never half of each.
	std::vector<std::pair<ParamID, double>> low, high;
	for (ParamID id = 1; id <= 32; ++id)
	{
		low.emplace_back (id, 10);
		high.emplace_back (id, 90);
	}
	const std::vector<uint8_t> states[] {stateAfterSetting ("Ostrel", low), stateAfterSetting ("Ostrel", high)};
	auto plugin = openClass ("Ostrel");
	testing_support::restore (*plugin, states[1]);
	std::atomic<bool> stop {false};
	std::thread restorer ([&] {
		for (size_t i = 0; !stop; ++i)
			testing_support::restore (*plugin, states[i % 2]);
	});
	size_t torn = 0;
	for (int i = 0; i < 300; ++i)
	{
		const std::vector<uint8_t> saved = testing_support::save (*plugin);
		torn += saved != states[0] && saved != states[1];
	}
	stop = true;
	restorer.join ();
	EXPECT_EQ (torn, 0u) << "of 300 saves";
	plugin->component ()->setActive (false);
}

TEST_F (RackTest, AProjectSavedBeforeIsSavedAgainByteForByte)
{
	// Kept from an earlier version of the archiver (parameter 1 at 75 %, the rest at the defaults):
	// what a project holds does not change by being opened and saved again.
	const std::vector<uint8_t> kept = testing_support::readFile (OSTREL_TEST_SOURCE_DIR "/states/linux-saved.state");
	ASSERT_FALSE (kept.empty ());
	auto plugin = openClass ("Ostrel");
	host::MemoryStream state (kept);
	ASSERT_EQ (plugin->component ()->setState (&state), kResultOk);
	EXPECT_NEAR (plugin->controller ()->getParamNormalized (1), 0.75, 1e-6);
	EXPECT_NEAR (plugin->controller ()->getParamNormalized (2), 0.10, 1e-6);
	host::MemoryStream again;
	ASSERT_EQ (plugin->component ()->getState (&again), kResultOk);
	EXPECT_EQ (again.data (), kept);
	plugin->component ()->setActive (false);
}

TEST_F (RackTest, TurningAControlIsAHostEdit)
{
	auto plugin = openClass ("Ostrel");
	auto* handler = new host::ComponentHandler;
	plugin->controller ()->setComponentHandler (handler);
	IPtr<IPlugView> editor = owned (plugin->controller ()->createView ("editor"));
	platform::StrongRef<platform::NSView> parent = platform::NSView::viewWithFrame (platform::CGRectMake (0, 0, 1000, 600));
	ASSERT_EQ (editor->attached (parent.get (), platform::kPlatformTypeNSView), kResultOk);
	ASSERT_EQ (parent->subviews ().size (), 1u);
	platform::NSView* rackView = parent->subviews ()[0];
	EXPECT_STREQ (rackView->className (), "NSRemoteView");
	platform::NSControl* cutoff = nullptr;
	size_t controls = 0;
	for (platform::NSView* view : rackView->subviews ())
		if (auto* control = dynamic_cast<platform::NSControl*> (view); control && control->tag () != 0) // knobs, not the bar's button
		{
			++controls;
			if (control->tag () == 3)
				cutoff = control;
		}
	EXPECT_EQ (controls, 32u);
	ASSERT_TRUE (cutoff);
	cutoff->takeValueFromUser (42.0);
	ASSERT_TRUE (platform::waitUntilIdle (std::chrono::seconds (10)));
	// This host lends no run loop: the edit reaches it at its next call that may call back.
	EXPECT_TRUE (handler->gestures ().empty ());
	EXPECT_NEAR (plugin->controller ()->getParamNormalized (3), 0.42, 1e-6);
	EXPECT_TRUE (handler->gestures ().empty ());
	{
		host::MemoryStream saved;
		plugin->component ()->getState (&saved);
	}
	const auto edits = handler->gestures ();
	ASSERT_EQ (edits.size (), 3u);
	EXPECT_EQ (edits[0].kind, host::Edit::begin);
	EXPECT_EQ (edits[1].kind, host::Edit::perform);
	EXPECT_EQ (edits[2].kind, host::Edit::end);
	EXPECT_EQ (edits[1].id, 3u);
	EXPECT_NEAR (edits[1].value, 0.42, 1e-6);
	EXPECT_NEAR (plugin->controller ()->getParamNormalized (3), 0.42, 1e-6);

	// The host's view takes the size it gave onSize: the rack's view and its controls follow.
	ViewRect size (0, 0, 1600, 800);
	EXPECT_EQ (editor->onSize (&size), kResultOk);
	parent->setFrame (platform::CGRectMake (0, 0, 1600, 800));
	EXPECT_EQ (rackView->frame ().size.width, 1600);
	EXPECT_EQ (cutoff->frame ().size.width, 200);
	editor->removed ();
	plugin->controller ()->setComponentHandler (nullptr);
	handler->release ();
}

TEST_F (RackTest, ASavedStateRestoresTheSameSound)
{
	// Plays the same note for 20 blocks with new buffers, so two calls differ only by the state of
	// the plug-in they are given.
	auto play = [&] (host::Plugin& plugin) {
		host::ProcessBuffers buffers (plugin.component (), kBlock);
		return render (plugin, buffers, 20, [&] (int block) {
			if (block == 0)
				note (buffers, 0, 62, true);
		}).left[0];
	};
	const std::vector<uint8_t> saved = stateAfterSetting ("Ostrel", {{1, 80}, {3, 35}, {4, 70}, {6, 20}});
	std::vector<float> original;
	{
		auto plugin = openClass ("Ostrel");
		host::MemoryStream state (saved);
		ASSERT_EQ (plugin->component ()->setState (&state), kResultOk);
		// This first instance is given time to settle after the restore. The second one below
		// plays straight after setState, and equal samples show that the restore was complete when
		// the call returned.
		ASSERT_TRUE (platform::waitUntilIdle (std::chrono::seconds (10)));
		EXPECT_NEAR (plugin->controller ()->getParamNormalized (3), 0.35, 1e-6);
		original = play (*plugin);
		plugin->component ()->setActive (false);
	}
	auto plugin = openClass ("Ostrel");
	{
		host::MemoryStream state (saved);
		ASSERT_EQ (plugin->component ()->setState (&state), kResultOk);
	}
	// Exact equality of the samples, with no tolerance: the rendering must depend on nothing but
	// the state and the events.
	EXPECT_EQ (play (*plugin), original);
	auto fresh = openClass ("Ostrel");
	EXPECT_NE (play (*fresh), original) << "the state made a difference";
	plugin->component ()->setActive (false);
	fresh->component ()->setActive (false);
}

TEST_F (RackTest, AnyEventsAndValuesGiveFiniteOutputWithoutAllocating)
{
	for (const char* cls : testing_support::kClassNames)
	{
		SCOPED_TRACE (cls);
		auto plugin = openClass (cls);
		host::ProcessBuffers buffers (plugin->component (), kBlock);
		// A fixed seed, so that a failure comes back on the next run of the same build.
		std::mt19937 random (1234);
		std::uniform_int_distribution<int> byte (0, 255);
		// Reaches well outside 0 to 1 on both sides, for velocities and parameter values alike.
		std::uniform_real_distribution<double> value (-2.0, 3.0);
		size_t allocations = 0;
		for (int block = 0; block < 200; ++block)
		{
			for (int i = 0; i < 24; ++i)
			{
				Event e {};
				host::noteOnEvent (e, static_cast<int16> (byte (random) % 16), static_cast<int16> (byte (random) % 128),
				                          static_cast<float> (value (random)), -1, -1, 0, byte (random) % kBlock);
				if (byte (random) % 2)
					e.type = Event::kNoteOffEvent;
				buffers.inputEvents ().addEvent (e);
				// About half of the ids are rack parameters, 1 to 32, and the rest MIDI ones. The
				// factor 13 spreads a byte over the MIDI range and the remainder keeps it inside:
				// 200 * 13 = 2600 leaves 520, so id 1520.
				const auto id = static_cast<ParamID> (byte (random) % 2 ? 1 + byte (random) % 32 : 1000 + (byte (random) * 13) % 2080);
				buffers.inputChanges ().add (id, byte (random) % kBlock, value (random));
			}
			// Samples from -20 to 30, far beyond full scale, go to the left channel at even
			// positions and to the right at odd ones.
			for (int32 bus = 0; bus < buffers.busCount (kInput); ++bus)
				for (int32 i = 0; i < kBlock; ++i)
					buffers.channel (kInput, bus, i % 2)[i] = static_cast<float> (value (random) * 10);
			ProcessData& data = buffers.data (kBlock);
			{
				// Opened anew for each block around process alone, so that building the random
				// events is not counted. The sum over 200 blocks still has to be zero.
				testing_support::AllocationCounter counter;
				plugin->processor ()->process (data);
				allocations += counter.count ();
			}
			for (int32 bus = 0; bus < buffers.busCount (kOutput); ++bus)
				for (int32 c = 0; c < 2; ++c)
					for (int32 i = 0; i < kBlock; ++i)
						ASSERT_TRUE (std::isfinite (buffers.channel (kOutput, bus, c)[i])) << "block " << block;
			buffers.advance ();
		}
		EXPECT_EQ (allocations, 0u);
		plugin->component ()->setActive (false);
	}
}

TEST_F (RackTest, PitchBendAndSustainPedal)
{
	{
		auto plugin = openClass ("Ostrel");
		host::ProcessBuffers buffers (plugin->component (), kBlock);
		// Pitch bend fully up (the hidden parameter of channel 0's bend) is two semitones by default.
		const Output out = render (*plugin, buffers, 60, [&] (int block) {
			if (block == 0)
			{
				set (buffers, 2, 0);
				// 1129 is 1000 plus controller 129 on channel 0. The value is already normalized,
				// so it is added without set, which would divide it by 100. Two semitones above
				// 440 Hz are 440 * 2^(2/12) = 493.88 Hz.
				buffers.inputChanges ().add (1129, 0, 1.0);
				note (buffers, 0, 69, true);
			}
		});
		EXPECT_NEAR (pitch (out.left[0], 8192), 493.88, 493.88 * 0.005);
		plugin->component ()->setActive (false);
	}
	{
		auto plugin = openClass ("Ostrel");
		host::ProcessBuffers buffers (plugin->component (), kBlock);
		const Output out = render (*plugin, buffers, 200, [&] (int block) {
			if (block == 0)
			{
				// 1000 plus controller 64 on channel 0. The key goes up at block 10 and the pedal
				// at block 100, so between the two the pedal alone holds the note.
				buffers.inputChanges ().add (1064, 0, 1.0); // sustain pedal down
				note (buffers, 0, 60, true);
			}
			if (block == 10)
				note (buffers, 0, 60, false);
			if (block == 100)
				buffers.inputChanges ().add (1064, 0, 0.0); // and up
		});
		// The level from the first block up to, but not including, the second. Blocks 5 to 10 have
		// the key down, 90 to 100 just the pedal, and 190 to 200 come about a second after both
		// are up.
		auto level = [&] (int fromBlock, int toBlock) {
			return rms (std::vector<float> (out.left[0].begin () + fromBlock * kBlock, out.left[0].begin () + toBlock * kBlock));
		};
		EXPECT_GT (level (90, 100), 0.5 * level (5, 10)) << "held by the pedal after the key went up";
		EXPECT_LT (level (190, 200), 0.01 * level (5, 10)) << "released with the pedal";
		plugin->component ()->setActive (false);
	}
}

TEST_F (RackTest, TheEffectsLookAheadIsReportedAndItsEchoesAreTheTail)
{
	auto plugin = openClass ("Ostrel FX");
	auto* handler = new host::ComponentHandler;
	plugin->controller ()->setComponentHandler (handler);
	auto processor = plugin->processor ();
	EXPECT_EQ (processor->getLatencySamples (), 0u) << "no look-ahead by default";
	// Default delay: one beat at 120 bpm, feedback 0.27: six echoes to -60 dB.
	EXPECT_EQ (processor->getTailSamples (), static_cast<uint32> (7 * 0.5 * kRate));

	// An impulse's first sample out, with the look-ahead the state sets (ms).
	auto firstSampleOut = [&] (double lookAheadMs) {
		// The state carries an empty list of parameters, so the two runs differ in their
		// look-ahead alone.
		platform::StrongRef<platform::NSDictionary> state = platform::NSDictionary::dictionaryWithEntries ({
		    {"parameters", platform::NSArray::arrayWithObjects ({})},
		    {"lookAhead", platform::NSNumber::numberWithDouble (lookAheadMs)},
		});
		// Drops what earlier calls recorded, so that the restarts counted below come from this
		// restore.
		handler->clear ();
		EXPECT_EQ (testing_support::restore (*plugin, testing_support::stream (state.get ())), kResultOk);
		size_t restarts = 0;
		// A restart can carry several flags at once, so the latency bit is tested by itself.
		for (const host::Edit& edit : handler->edits ())
			if (edit.kind == host::Edit::restart && (int32 (edit.value) & kLatencyChanged))
				++restarts;
		// The delay is the reported one from the next block on, even for a
		// host that does not activate again when told.
		host::ProcessBuffers buffers (plugin->component (), kBlock);
		// The whole input is cleared for each block before the impulse is written, as the buffers
		// are used again. The plug-in is not deactivated in between, so the new delay must hold
		// without that.
		const Output out = render (*plugin, buffers, 4, [&] (int block) {
			std::fill (buffers.channel (kInput, 0, 0), buffers.channel (kInput, 0, 0) + kBlock, 0.f);
			if (block == 0)
				buffers.channel (kInput, 0, 0)[10] = 0.5f;
		});
		const auto& left = out.left[0];
		// Finds where the impulse comes out and takes off the 10 samples at which it went in. If
		// nothing came out, the result would be 4 * 512 - 10 = 2038, which fits no expected delay.
		const auto first = std::find_if (left.begin (), left.end (), [] (float v) { return std::abs (v) > 1e-4f; });
		return std::tuple {restarts, processor->getLatencySamples (), first - left.begin () - 10};
	};
	const auto [restartsOff, latencyOff, delayOff] = firstSampleOut (0);
	EXPECT_EQ (restartsOff, 0u) << "no change, nothing to tell";
	EXPECT_EQ (latencyOff, 0u);
	const auto [restartsOn, latencyOn, delayOn] = firstSampleOut (5);
	EXPECT_EQ (restartsOn, 1u) << "the host is told once, at the end of setState";
	EXPECT_EQ (latencyOn, 240u) << "5 ms at 48 kHz";
	// The difference of two runs, so a delay that is there without look-ahead as well cancels out.
	EXPECT_EQ (delayOn - delayOff, 240) << "the output lags by what is reported";
	// Feedback of 0.27 takes off about 11.4 dB per echo, so -60 dB needs 5.3, rounded up to six.
	// With one more beat that is 7 * 24000 = 168000 samples, and the look-ahead adds its 240.
	EXPECT_EQ (processor->getTailSamples (), static_cast<uint32> (7 * 0.5 * kRate) + 240);
	const std::vector<uint8_t> saved = testing_support::save (*plugin);
	plugin->component ()->setActive (false);
	plugin->controller ()->setComponentHandler (nullptr);
	handler->release ();

	// The look-ahead is part of the saved state; the instrument reports neither.
	auto again = openClass ("Ostrel FX");
	EXPECT_EQ (testing_support::restore (*again, saved), kResultOk);
	// Activated again after the restore, as a host would do on hearing of a new latency; the
	// restored value has to survive it.
	again->component ()->setActive (false);
	again->component ()->setActive (true);
	EXPECT_EQ (again->processor ()->getLatencySamples (), 240u);
	again->component ()->setActive (false);
	auto instrument = openClass ("Ostrel");
	EXPECT_EQ (instrument->processor ()->getLatencySamples (), 0u);
	EXPECT_EQ (instrument->processor ()->getTailSamples (), kNoTail);
	instrument->component ()->setActive (false);
}

TEST_F (RackTest, FactoryPresetsAreProgramsAndTheChoiceIsSaved)
{
	constexpr ParamID kProgram = tavok::kProgramParameterId, kCutoff = 3, kResonance = 4;
	auto programNames = [] (host::Plugin& plugin) {
		std::vector<std::string> names;
		FUnknownPtr<IUnitInfo> units (plugin.controller ());
		ProgramListInfo list {};
		if (!units || units->getProgramListCount () != 1 || units->getProgramListInfo (0, list) != kResultTrue)
			return names;
		for (int32 i = 0; i < list.programCount; ++i)
		{
			String128 name {};
			units->getProgramName (list.id, i, name);
			std::string text;
			for (const char16* c = name; *c; ++c)
				text += static_cast<char> (*c);
			names.push_back (text);
		}
		return names;
	};
	const std::vector<std::string> synthPrograms {"Init", "Soft Pad", "Bright Lead", "Arp Pluck"};
	const std::vector<std::string> effectPrograms {"Init", "Slapback", "Long Echo", "Dark Drive"};
	for (const char* cls : {"Ostrel", "Ostrel 16ch", "Ostrel FX", "Ostrel FX 16ch"})
	{
		SCOPED_TRACE (cls);
		// As a host reads a new instance: at once after initialize.
		host::Plugin plugin (*module, module->findClass (cls));
		plugin.initialize ();
		EXPECT_EQ (plugin.controller ()->getParameterCount (), tavok::kParameterCount + 1);
		EXPECT_EQ (programNames (plugin), std::string (cls).find ("FX") != std::string::npos ? effectPrograms : synthPrograms);
	}

	// "Bright Lead" opens the cutoff to 90; the user then turns it to 33 and saves.
	std::vector<uint8_t> saved;
	{
		auto plugin = openClass ("Ostrel");
		ASSERT_EQ (plugin->controller ()->setParamNormalized (kProgram, 2.0 / 3.0), kResultOk);
		EXPECT_NEAR (plugin->controller ()->getParamNormalized (kCutoff), 0.90, 1e-6);
		EXPECT_NEAR (plugin->controller ()->getParamNormalized (kResonance), 0.50, 1e-6);
		host::ProcessBuffers buffers (plugin->component (), kBlock);
		render (*plugin, buffers, 1, [&] (int) { set (buffers, kCutoff, 33); });
		host::MemoryStream state;
		ASSERT_EQ (plugin->component ()->getState (&state), kResultOk);
		saved = state.data ();
		plugin->component ()->setActive (false);
	}
	// Reopened: the program and the edit come back, and the program the host
	// read and sends back leaves the edit alone.
	auto plugin = openClass ("Ostrel");
	host::MemoryStream state (saved);
	ASSERT_EQ (plugin->component ()->setState (&state), kResultOk);
	EXPECT_NEAR (plugin->controller ()->getParamNormalized (kProgram), 2.0 / 3.0, 1e-6);
	EXPECT_NEAR (plugin->controller ()->getParamNormalized (kCutoff), 0.33, 1e-6);
	ASSERT_EQ (plugin->controller ()->setParamNormalized (kProgram, 2.0 / 3.0), kResultOk);
	EXPECT_NEAR (plugin->controller ()->getParamNormalized (kCutoff), 0.33, 1e-6);
	host::MemoryStream again;
	ASSERT_EQ (plugin->component ()->getState (&again), kResultOk);
	EXPECT_EQ (again.data (), saved);
	// Another program is applied, and saved.
	ASSERT_EQ (plugin->controller ()->setParamNormalized (kProgram, 1.0 / 3.0), kResultOk);
	EXPECT_NEAR (plugin->controller ()->getParamNormalized (kCutoff), 0.45, 1e-6);
	host::MemoryStream changed;
	ASSERT_EQ (plugin->component ()->getState (&changed), kResultOk);
	auto reopened = openClass ("Ostrel");
	changed.rewind ();
	ASSERT_EQ (reopened->component ()->setState (&changed), kResultOk);
	EXPECT_NEAR (reopened->controller ()->getParamNormalized (kProgram), 1.0 / 3.0, 1e-6);
	EXPECT_NEAR (reopened->controller ()->getParamNormalized (kCutoff), 0.45, 1e-6);
	plugin->component ()->setActive (false);
	reopened->component ()->setActive (false);
}

TEST_F (RackTest, AfterAProgramChangeTheControllerAndTheRackAgree)
{
	// A host sets a parameter on the controller and queues it for its next
	// process call; a program is chosen before or after, on the host's UI
	// thread or on its process thread (Ardour 7 turns a MIDI program change
	// into setParamNormalized there). The later of the two wins, whether
	// the host saves before its next block or after it.
	constexpr ParamID kProgram = tavok::kProgramParameterId, kCutoff = 3;
	struct Case
	{
		const char* name;
		bool hostSetsFirst;
		bool programOnProcessThread;
		bool savedBeforeTheBlock;
		double cutoff; // "Bright Lead" has 90, the host sets 80
	};
	for (const Case& c : {Case {"set, then the program", true, false, false, 0.9},
	                      Case {"the program, then set", false, false, false, 0.8},
	                      Case {"set, then the program on the process thread", true, true, false, 0.9},
	                      Case {"set, then the program, saved before the next block", true, false, true, 0.9}})
	{
		SCOPED_TRACE (c.name);
		auto plugin = openClass ("Ostrel");
		ASSERT_EQ (plugin->controller ()->getParameterCount (), tavok::kParameterCount + 1);
		host::ProcessBuffers buffers (plugin->component (), kBlock);
		auto hostSets = [&] {
			plugin->controller ()->setParamNormalized (kCutoff, 0.8);
			set (buffers, kCutoff, 80);
		};
		auto choose = [&] {
			if (!c.programOnProcessThread)
			{
				ASSERT_EQ (plugin->controller ()->setParamNormalized (kProgram, 2.0 / 3.0), kResultOk);
				return;
			}
			std::thread audio ([&] {
				host::ProcessBuffers own (plugin->component (), kBlock);
				plugin->processor ()->process (own.data (kBlock));
				plugin->controller ()->setParamNormalized (kProgram, 2.0 / 3.0);
			});
			audio.join ();
			ASSERT_TRUE (platform::waitUntilIdle (std::chrono::seconds (10))) << "the choice applied on the main queue";
		};
		if (c.hostSetsFirst)
			hostSets ();
		choose ();
		if (!c.hostSetsFirst)
			hostSets ();
		if (c.savedBeforeTheBlock)
			EXPECT_NEAR (savedValue (*plugin, kCutoff), c.cutoff, 1e-6) << "saved before the block";
		render (*plugin, buffers, 2);
		EXPECT_NEAR (savedValue (*plugin, kCutoff), c.cutoff, 1e-6);
		for (int i = 0; i < 400 && std::abs (plugin->controller ()->getParamNormalized (kCutoff) - c.cutoff) > 1e-6; ++i)
			std::this_thread::sleep_for (std::chrono::milliseconds (5));
		EXPECT_NEAR (plugin->controller ()->getParamNormalized (kCutoff), c.cutoff, 1e-6) << "the controller shows what the rack holds";
		EXPECT_NEAR (plugin->controller ()->getParamNormalized (kCutoff + 1), 0.5, 1e-6) << "and the program's other values";
		plugin->component ()->setActive (false);
	}
}

TEST_F (RackTest, ARestoreNamingNoPresetShowsTheFirstProgramAndItsEchoChangesNothing)
{
	constexpr ParamID kProgram = tavok::kProgramParameterId, kCutoff = 3;
	auto plugin = openClass ("Ostrel");
	ASSERT_EQ (plugin->controller ()->getParameterCount (), tavok::kParameterCount + 1);
	ASSERT_EQ (plugin->controller ()->setParamNormalized (kProgram, 2.0 / 3.0), kResultOk);
	// A state saved before any program was chosen: the cutoff at 33, no "preset".
	ASSERT_EQ (testing_support::restore (*plugin, stateWith (kCutoff, 33)), kResultOk);
	EXPECT_EQ (plugin->controller ()->getParamNormalized (kProgram), 0.0) << "not the program chosen before";
	EXPECT_NEAR (plugin->controller ()->getParamNormalized (kCutoff), 0.33, 1e-6);
	// The host sends back the program it read.
	ASSERT_EQ (plugin->controller ()->setParamNormalized (kProgram, 0.0), kResultOk);
	EXPECT_NEAR (plugin->controller ()->getParamNormalized (kCutoff), 0.33, 1e-6) << "the restored edit stays";
	plugin->component ()->setActive (false);
}

TEST_F (RackTest, AValueTheHostSetIsSavedBeforeItsProcessCall)
{
	// A host sets a value on the controller and queues its change for the
	// next process call, then saves before that call comes (Ardour saving
	// right after a script set a value; a host that is not processing).
	constexpr ParamID kCutoff = 1, kMix = 6;
	struct Case
	{
		const char* name;
		// Runs between the host's change and the first look at the saved state; what it does is
		// the whole difference between the cases.
		std::function<void (host::Plugin&, host::ProcessBuffers&)> after; // after the host's set and queue
		double cutoff;                                                     // saved
	};
	const std::vector<Case> cases {
	    {"saved before the change's process call", [] (host::Plugin&, host::ProcessBuffers&) {}, 1.0},
	    {"the change processed, then a later automation point", [this] (host::Plugin& plugin, host::ProcessBuffers& buffers) {
		     render (plugin, buffers, 1);
		     // The controller is left at 1.0 here, so saving must not prefer the value set there
		     // over the newer one that the rack received.
		     set (buffers, kCutoff, 70); // sent to the processor only, as automation is
		     render (plugin, buffers, 1);
	     }, 0.7},
	    {"a restore after the change", [] (host::Plugin& plugin, host::ProcessBuffers&) {
		     // The restore is newer than the host's change, so the 1.0 still waiting in the queue
		     // must not be saved over it.
		     ASSERT_EQ (testing_support::restore (plugin, stateWith (kCutoff, 33)), kResultOk);
	     }, 0.33},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		auto plugin = openClass ("Ostrel FX");
		host::ProcessBuffers buffers (plugin->component (), kBlock);
		// The starting value differs from the 1.0 set below, so a lost change would be seen.
		ASSERT_NEAR (plugin->controller ()->getParamNormalized (kCutoff), 0.8, 1e-6) << "the rack's own value, read";
		for (const auto& [id, value] : {std::pair {kCutoff, 1.0}, std::pair {kMix, 0.0}})
		{
			ASSERT_EQ (plugin->controller ()->setParamNormalized (id, value), kResultOk);
			// set divides by 100, so the normalized value is scaled up first to queue the same
			// number that the controller got.
			set (buffers, id, value * 100);
		}
		c.after (*plugin, buffers);
		// In the first case no block has been processed yet, so the value can have come only from
		// the controller.
		EXPECT_NEAR (savedValue (*plugin, kCutoff), c.cutoff, 1e-6);
		// The queued change comes after all: nothing moves.
		render (*plugin, buffers, 1);
		// In the first case the queued change brings the value that was already saved, so both
		// parameters must read as before.
		if (c.cutoff == 1.0)
		{
			EXPECT_NEAR (savedValue (*plugin, kCutoff), 1.0, 1e-6);
			EXPECT_NEAR (savedValue (*plugin, kMix), 0.0, 1e-6);
		}
		plugin->component ()->setActive (false);
	}
}

TEST_F (RackTest, WhatTheUserDoesWhileTheUnitIsLateIsKept)
{
	// The unit is late (the restore's wait gave up, or there was no restore):
	// the user sets parameter 1 to 90 % (the controller and a change in the
	// next block). Saved then, or after the unit came, the project reopens
	// with it, and the unit takes it when it comes.
	for (const bool restored : {true, false})
	{
		SCOPED_TRACE (restored ? "after a restore" : "with no restore");
		std::vector<uint8_t> savedWhileAway;
		std::vector<uint8_t> savedAfter;
		{
			testing_support::UnitArrival late ("3000");
			host::Plugin plugin (*module, module->findClass ("Ostrel"));
			plugin.initialize ();
			ProcessSetup setup {kRealtime, kSample32, kBlock, kRate};
			plugin.processor ()->setupProcessing (setup);
			ASSERT_EQ (plugin.component ()->setActive (true), kResultOk);
			if (restored)
				ASSERT_EQ (testing_support::restore (plugin, stateWith (1, 37)), kResultOk);
			host::ProcessBuffers buffers (plugin.component (), kBlock);
			ASSERT_EQ (plugin.controller ()->setParamNormalized (1, 0.9), kResultOk);
			set (buffers, 1, 90);
			plugin.processor ()->process (buffers.data (kBlock));
			buffers.advance ();
			EXPECT_NEAR (plugin.controller ()->getParamNormalized (1), 0.9, 1e-6);
			savedWhileAway = testing_support::save (plugin);
			ASSERT_TRUE (platform::waitUntilIdle (std::chrono::seconds (10))) << "the unit came";
			EXPECT_NEAR (plugin.controller ()->getParamNormalized (1), 0.9, 1e-6) << "the unit took the edit";
			savedAfter = testing_support::save (plugin);
			plugin.component ()->setActive (false);
		}
		for (const auto* saved : {&savedWhileAway, &savedAfter})
		{
			SCOPED_TRACE (saved == &savedWhileAway ? "saved while the unit was away" : "saved after it came");
			auto reopened = openClass ("Ostrel");
			ASSERT_EQ (testing_support::restore (*reopened, *saved), kResultOk);
			EXPECT_NEAR (reopened->controller ()->getParamNormalized (1), 0.9, 1e-6);
			EXPECT_NEAR (savedValue (*reopened, 1), 0.9, 1e-6);
			if (restored)
				EXPECT_NEAR (savedValue (*reopened, 2), 0.0, 1e-6) << "the rest is the restored state";
			reopened->component ()->setActive (false);
		}
	}
}

TEST_F (RackTest, ARackThatGoesAwayWhileItPlaysComesBackWithWhatItHad)
{
	// The effect plays a tone; its extension's process goes away, and the
	// one that comes in its place goes away too. Silence while no unit
	// renders, then the rack again, with the restored state and what the
	// user set since; saved meanwhile and after, nothing is lost.
	host::Plugin plugin (*module, module->findClass ("Ostrel FX"));
	const std::vector<uint8_t> restored = stateAfterSetting ("Ostrel FX", {{1, 37}}); // cutoff; the rest at the defaults
	auto ends = std::make_unique<testing_support::UnitEnds> ("1500");
	// The system says so half a second after each end: a save meanwhile meets a dead unit.
	testing_support::TestSetting notice ("OSTREL_TEST_UNIT_END_NOTICE", "500");
	auto arrivals = [&] { return testing_support::countStartingWith (log.messages (), tavok::logline::kUnitArrivedPrefix); };
	auto departures = [&] { return testing_support::countStartingWith (log.messages (), tavok::logline::kUnitWentAway); };
	plugin.initialize ();
	ProcessSetup setup {kRealtime, kSample32, kBlock, kRate};
	plugin.processor ()->setupProcessing (setup);
	ASSERT_EQ (plugin.component ()->setActive (true), kResultOk);
	ASSERT_EQ (testing_support::restore (plugin, restored), kResultOk);
	ASSERT_EQ (arrivals (), 2u) << "one unit for the saved state, one here";
	host::ProcessBuffers buffers (plugin.component (), kBlock);
	ASSERT_EQ (plugin.controller ()->setParamNormalized (6, 0.6), kResultOk); // mix
	set (buffers, 6, 60);
	int64 t = 0;
	auto block = [&] {
		for (int32 i = 0; i < kBlock; ++i, ++t)
			for (int32 ch = 0; ch < 2; ++ch)
				buffers.channel (kInput, 0, ch)[i] = 0.5f * static_cast<float> (std::sin (2 * M_PI * 220.0 * double (t) / kRate));
		plugin.processor ()->process (buffers.data (kBlock));
		buffers.advance ();
		double sum = 0;
		for (int32 i = 0; i < kBlock; ++i)
			sum += double (buffers.channel (kOutput, 0, 0)[i]) * buffers.channel (kOutput, 0, 0)[i];
		return std::sqrt (sum / kBlock);
	};
	// This thread is the host's UI thread, lending its run loop.
	testing_support::MainThreadHere mainThread;
	auto playsUntil = [&] (const std::function<bool ()>& done, bool turningTheLoop = true) {
		for (int i = 0; i < 3000 && !done (); ++i)
		{
			block ();
			if (turningTheLoop)
				platform::CFRunLoopRunInMode (platform::kCFRunLoopDefaultMode, 0.002, true);
			else
				std::this_thread::sleep_for (std::chrono::milliseconds (2));
		}
		return done ();
	};
	// What a project saved now reopens with: parameter 1 restored, 6 set since.
	auto reopensRight = [&] {
		const std::vector<uint8_t> saved = testing_support::save (plugin);
		const std::string endsSetting = std::getenv ("OSTREL_TEST_UNIT_ENDS") ? std::getenv ("OSTREL_TEST_UNIT_ENDS") : "";
		unsetenv ("OSTREL_TEST_UNIT_ENDS"); // the reopened project's unit lives
		auto reopened = std::make_unique<host::Plugin> (*module, module->findClass ("Ostrel FX"));
		reopened->initialize ();
		if (!endsSetting.empty ())
			setenv ("OSTREL_TEST_UNIT_ENDS", endsSetting.c_str (), 1);
		EXPECT_EQ (testing_support::restore (*reopened, saved), kResultOk); // waits for its unit, turning the loop
		const double p1 = reopened->controller ()->getParamNormalized (1), p6 = reopened->controller ()->getParamNormalized (6);
		EXPECT_NEAR (p1, 0.37, 1e-6);
		EXPECT_NEAR (p6, 0.6, 1e-6);
		return std::abs (p1 - 0.37) < 1e-6 && std::abs (p6 - 0.6) < 1e-6;
	};
	EXPECT_TRUE (playsUntil ([&] { return block () > 0.01; })) << "the rack plays";
	for (size_t round = 1; round <= 2; ++round)
	{
		SCOPED_TRACE (round);
		// The extension ends: its render fails, and the host hears silence.
		ASSERT_TRUE (playsUntil ([&] { return block () < 1e-9; }, false)) << "silence once the unit's extension ended";
		EXPECT_TRUE (reopensRight ()) << "saved while the plug-in has yet to hear of it";
		ASSERT_TRUE (playsUntil ([&] { return departures () == round; })) << "the plug-in heard";
		EXPECT_TRUE (reopensRight ()) << "saved while the rack is away (or on its way back)";
		ASSERT_TRUE (playsUntil ([&] { return arrivals () >= round + 2; })) << "a new unit came";
		// The second unit was asked for while units ended; the third lives.
		ends.reset ();
		EXPECT_TRUE (playsUntil ([&] { return block () > 0.01; })) << "the rack plays again";
		EXPECT_NEAR (plugin.controller ()->getParamNormalized (1), 0.37, 1e-6) << "the new unit has the restored state";
		EXPECT_NEAR (plugin.controller ()->getParamNormalized (6), 0.6, 1e-6) << "and what the user set";
		EXPECT_TRUE (reopensRight ()) << "saved once it is back";
	}
	EXPECT_NEAR (plugin.controller ()->getParamNormalized (1), 0.37, 1e-6);
	EXPECT_EQ (testing_support::countStartingWith (log.messages (), std::string (tavok::logline::kUnitArrivedPrefix) + "(nil)"), 0u);
	plugin.component ()->setActive (false);
}

TEST_F (RackTest, AProgramChosenBeforeTheUnitCameIsSaved)
{
	// Another instance of the class has listed the presets, so a new one
	// lists them at once, before its unit has come: the user chooses "Bright
	// Lead" (cutoff 90) then, and the host saves while the unit is on its way
	// or after it came.
	constexpr ParamID kProgram = tavok::kProgramParameterId, kCutoff = 3;
	auto arrivals = [this] {
		const std::vector<std::string> messages = log.messages ();
		return std::count_if (messages.begin (), messages.end (),
		                      [] (const std::string& m) { return m.rfind (tavok::logline::kUnitArrivedPrefix, 0) == 0; });
	};
	auto first = openClass ("Ostrel");
	ASSERT_EQ (first->controller ()->getParameterCount (), tavok::kParameterCount + 1);
	for (const bool saveBeforeTheUnit : {true, false})
	{
		SCOPED_TRACE (saveBeforeTheUnit ? "saved while the unit is on its way" : "saved after it came");
		std::vector<uint8_t> saved;
		{
			testing_support::UnitArrival late ("300");
			host::Plugin plugin (*module, module->findClass ("Ostrel"));
			const auto arrivedBefore = arrivals ();
			plugin.initialize ();
			ASSERT_EQ (plugin.controller ()->getParameterCount (), tavok::kParameterCount + 1) << "listed at once";
			ASSERT_EQ (plugin.controller ()->setParamNormalized (kProgram, 2.0 / 3.0), kResultOk);
			ASSERT_EQ (arrivals (), arrivedBefore) << "chosen before the unit came";
			if (!saveBeforeTheUnit)
				ASSERT_TRUE (platform::waitUntilIdle (std::chrono::seconds (10)));
			host::MemoryStream state;
			ASSERT_EQ (plugin.component ()->getState (&state), kResultOk);
			saved = state.data ();
		}
		auto reopened = openClass ("Ostrel");
		host::MemoryStream state (saved);
		ASSERT_EQ (reopened->component ()->setState (&state), kResultOk);
		EXPECT_NEAR (reopened->controller ()->getParamNormalized (kProgram), 2.0 / 3.0, 1e-6);
		EXPECT_NEAR (reopened->controller ()->getParamNormalized (kCutoff), 0.90, 1e-6);
		reopened->component ()->setActive (false);
	}
	first->component ()->setActive (false);
}

TEST_F (RackTest, WhatTheHostDoesBetweenAUnitsEndAndItsNoticeIsKept)
{
	// The user sets parameter 1 to 80 % (and in one case chooses "Bright
	// Lead", cutoff 90, before it); the unit's extension ends, the system
	// says so only later, and the host, not processing, makes a call on its
	// UI thread meanwhile. What it gave is kept, in the order given, for
	// the unit that comes back, and a project saved meanwhile, once the
	// plug-in has heard, or once the unit is back reopens with it.
	constexpr ParamID kProgram = tavok::kProgramParameterId, kCutoff = 3;
	struct Expected { double p1, program, cutoff; };
	struct Order
	{
		const char* what;
		bool programFirst;
		std::function<void (host::Plugin&)> between;
		Expected expected;
	};
	const std::vector<uint8_t> project = stateWith (1, 37);
	for (const Order& order : std::vector<Order> {
	         {"a save", false, [] (host::Plugin&) {}, {0.8, 0.0, -1}},
	         {"a restore", false, [&] (host::Plugin& p) { EXPECT_EQ (testing_support::restore (p, project), kResultOk); }, {0.37, 0.0, 0.0}},
	         {"a program", false, [] (host::Plugin& p) { EXPECT_EQ (p.controller ()->setParamNormalized (kProgram, 2.0 / 3.0), kResultOk); },
	          {-1, 2.0 / 3.0, 0.9}},
	         {"nothing, a program chosen while it lived", true, [] (host::Plugin&) {}, {0.8, 2.0 / 3.0, 0.9}}})
	{
		SCOPED_TRACE (order.what);
		log.clear ();
		auto expect = [&] (host::Plugin& p, const char* when) {
			SCOPED_TRACE (when);
			if (order.expected.p1 >= 0)
				EXPECT_NEAR (p.controller ()->getParamNormalized (1), order.expected.p1, 1e-6);
			EXPECT_NEAR (p.controller ()->getParamNormalized (kProgram), order.expected.program, 1e-6);
			if (order.expected.cutoff >= 0)
				EXPECT_NEAR (p.controller ()->getParamNormalized (kCutoff), order.expected.cutoff, 1e-6);
		};
		auto reopens = [&] (const std::vector<uint8_t>& saved, const char* when) {
			auto reopened = openClass ("Ostrel");
			ASSERT_EQ (reopened->controller ()->getParameterCount (), tavok::kParameterCount + 1);
			ASSERT_EQ (testing_support::restore (*reopened, saved), kResultOk);
			expect (*reopened, when);
			reopened->component ()->setActive (false);
		};
		host::Plugin plugin (*module, module->findClass ("Ostrel"));
		{
			testing_support::UnitEnds ends ("500");
			testing_support::TestSetting notice ("OSTREL_TEST_UNIT_END_NOTICE", "1500");
			plugin.initialize ();
		}
		ASSERT_TRUE (platform::waitUntilIdle (std::chrono::seconds (10)));
		ASSERT_EQ (plugin.controller ()->getParameterCount (), tavok::kParameterCount + 1);
		if (order.programFirst)
			ASSERT_EQ (plugin.controller ()->setParamNormalized (kProgram, 2.0 / 3.0), kResultOk);
		ASSERT_EQ (plugin.controller ()->setParamNormalized (1, 0.8), kResultOk);
		for (int i = 0; i < 1000 && testing_support::countStartingWith (log.messages (), "audio-unit extension of ") == 0; ++i)
			std::this_thread::sleep_for (std::chrono::milliseconds (5));
		ASSERT_EQ (testing_support::countStartingWith (log.messages (), "audio-unit extension of "), 1u) << "the extension ended";
		order.between (plugin);
		const std::vector<uint8_t> savedBeforeTheNotice = testing_support::save (plugin);
		EXPECT_EQ (log.count (tavok::logline::kUnitWentAway), 0u) << "all this before the notice";
		for (int i = 0; i < 1000 && log.count (tavok::logline::kUnitWentAway) == 0; ++i)
			std::this_thread::sleep_for (std::chrono::milliseconds (5));
		ASSERT_EQ (log.count (tavok::logline::kUnitWentAway), 1u) << "the notice came";
		const std::vector<uint8_t> savedOnceHeard = testing_support::save (plugin);
		ASSERT_TRUE (platform::waitUntilIdle (std::chrono::seconds (10))) << "the unit came back";
		expect (plugin, "the unit that came back");
		reopens (savedBeforeTheNotice, "saved before the notice");
		reopens (savedOnceHeard, "saved once the plug-in heard");
		reopens (testing_support::save (plugin), "saved once the unit was back");
	}
}

TEST_F (RackTest, ARestoreWinsOverWhatCameBeforeItWhileTheHostProcesses)
{
	// The host's process thread runs. The user chooses a program, the host
	// saves, then sets parameter 1 on the controller and queues its change
	// for the next block, and restores the save: parameter 1 is the saved
	// value, in the rack and on the controller, whichever thread is first.
	constexpr ParamID kProgram = tavok::kProgramParameterId;
	for (const char* cls : {"Ostrel", "Ostrel FX"})
	{
		SCOPED_TRACE (cls);
		auto plugin = openClass (cls);
		const int32 programs = plugin->controller ()->getParameterCount () - tavok::kParameterCount;
		ASSERT_EQ (programs, 1) << "the program list";
		ParameterInfo info {};
		for (int32 i = 0; i < plugin->controller ()->getParameterCount (); ++i)
			if (plugin->controller ()->getParameterInfo (i, info) == kResultOk && info.id == kProgram)
				break;
		ASSERT_GT (info.stepCount, 0);
		host::ProcessBuffers buffers (plugin->component (), kBlock);
		std::mutex hostQueue; // the host's own: what it queues goes into the next block whole
		std::atomic<bool> running {true};
		std::thread process ([&] {
			while (running)
			{
				{
					std::lock_guard<std::mutex> lock (hostQueue);
					plugin->processor ()->process (buffers.data (kBlock));
					buffers.advance ();
				}
				std::this_thread::sleep_for (std::chrono::microseconds (500));
			}
		});
		for (int round = 0; round < 8; ++round)
		{
			SCOPED_TRACE (round);
			const double program = double ((round % info.stepCount) + 1) / info.stepCount;
			ASSERT_EQ (plugin->controller ()->setParamNormalized (kProgram, program), kResultOk);
			std::this_thread::sleep_for (std::chrono::milliseconds (20));
			const std::vector<uint8_t> saved = testing_support::save (*plugin);
			const double restored = valueIn (saved, 1);
			ASSERT_GE (restored, 0.0);
			const double before = restored > 0.5 ? 0.1 : 0.9;
			ASSERT_EQ (plugin->controller ()->setParamNormalized (1, before), kResultOk);
			{
				std::lock_guard<std::mutex> lock (hostQueue);
				set (buffers, 1, before * 100);
			}
			ASSERT_EQ (testing_support::restore (*plugin, saved), kResultOk);
			std::this_thread::sleep_for (std::chrono::milliseconds (200));
			EXPECT_NEAR (plugin->controller ()->getParamNormalized (1), restored, 1e-6) << "the controller";
			EXPECT_NEAR (savedValue (*plugin, 1), restored, 1e-6) << "the rack";
		}
		running = false;
		process.join ();
		plugin->component ()->setActive (false);
	}
}

TEST_F (RackTest, BypassPassesTheInputOnDelayedByTheLatencyWithoutAClick)
{
	// The effect has a 5 ms look-ahead (the host re-activates when told of
	// it). A tone plays; the host switches "Bypass" on in one block and off
	// in a later one. Once the crossfade is over the output is the input
	// delayed by exactly the reported latency, and neither edge steps
	// further than the signal does on its own. The instrument falls silent.
	constexpr ParamID kBypass = tavok::kBypassParameterId;
	for (const char* cls : {"Ostrel FX", "Ostrel"})
	{
		SCOPED_TRACE (cls);
		const bool fx = std::string (cls) == "Ostrel FX";
		auto plugin = openClass (cls);
		if (fx)
		{
			platform::StrongRef<platform::NSDictionary> state = platform::NSDictionary::dictionaryWithEntries ({
			    {"parameters", platform::NSArray::arrayWithObjects ({})},
			    {"lookAhead", platform::NSNumber::numberWithDouble (5)},
			});
			ASSERT_EQ (testing_support::restore (*plugin, testing_support::stream (state.get ())), kResultOk);
			ASSERT_EQ (plugin->component ()->setActive (false), kResultOk);
			ASSERT_EQ (plugin->component ()->setActive (true), kResultOk);
		}
		const int32 latency = static_cast<int32> (plugin->processor ()->getLatencySamples ());
		EXPECT_EQ (latency, fx ? 240 : 0);
		host::ProcessBuffers buffers (plugin->component (), kBlock);
		std::vector<float> input;
		int64 t = 0;
		constexpr int kOn = 20, kOff = 60, kBlocks = 90;
		const Output out = render (*plugin, buffers, kBlocks, [&] (int block) {
			if (block == kOn || block == kOff)
				set (buffers, kBypass, block == kOn ? 100 : 0);
			if (block == 0 && !fx)
				note (buffers, 0, 57, true);
			for (int32 i = 0; fx && i < kBlock; ++i, ++t)
			{
				const float x = 0.5f * static_cast<float> (std::sin (2 * M_PI * 440.0 * double (t) / kRate));
				input.push_back (x);
				buffers.channel (kInput, 0, 0)[i] = buffers.channel (kInput, 0, 1)[i] = x;
			}
		});
		const std::vector<float>& left = out.left[0];
		// 10 ms of crossfade is 480 samples: bypass alone from one block after the switch on.
		const size_t bypassedFrom = (kOn + 1) * kBlock, bypassedTo = kOff * kBlock;
		for (size_t n = bypassedFrom; n < bypassedTo; ++n)
		{
			const float expected = fx ? input[n - static_cast<size_t> (latency)] : 0.f;
			if (left[n] != expected)
			{
				ADD_FAILURE () << "sample " << n << ": " << left[n] << " where the bypass gives " << expected;
				break;
			}
		}
		EXPECT_GT (rms (left, bypassedTo + 2 * kBlock), 0.01) << "processed again";
		auto steepest = [&] (size_t from, size_t to) {
			float step = 0;
			for (size_t n = std::max<size_t> (from, 1); n < to; ++n)
				step = std::max (step, std::abs (left[n] - left[n - 1]));
			return step;
		};
		const float own = std::max (steepest (4 * kBlock, kOn * kBlock), steepest (bypassedTo + 2 * kBlock, left.size ()));
		EXPECT_LE (steepest (kOn * kBlock, bypassedFrom + kBlock), 1.1f * own + 1e-3f) << "switched on";
		EXPECT_LE (steepest (kOff * kBlock, bypassedTo + 2 * kBlock), 1.1f * own + 1e-3f) << "switched off";
		plugin->component ()->setActive (false);
	}
}
