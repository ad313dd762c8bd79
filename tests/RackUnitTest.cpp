// The reference rack on its own, as the platform instantiates it: band
// limiting, finite output whatever it is sent, and the rule on when a host
// fetches its schedule blocks.
#include "support/AllocationCounter.h"
#include "support/ScriptedAudioUnit.h"

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"
#include "OstrelPlatform/LogCapture.h"
#include "OstrelPlatform/Runtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <future>
#include <limits>
#include <random>

namespace {

// Frames per second for the stream format and for turning FFT bins into hertz: 48000 over a
// 32768-point transform is about 1.46 Hz a bin.
constexpr double kRate = 48000;
constexpr platform::AUAudioFrameCount kFrames = 512;

// Each test wires a fresh unit with make () and pulls sound out of it with a Renderer. Parameters,
// notes and input samples go in, and the assertions read Renderer::out. No unit is shared between
// tests.
class RackUnitTest : public ::testing::Test
{
protected:
	// GTEST_SKIP in SetUp keeps the test body from running too, so nothing here is measured
	// against a scripted unit by mistake.
	void SetUp () override
	{
		if (testing_support::ScriptedRack::instance ().installed ())
			GTEST_SKIP () << "a scripted rack is registered in this process; run this test alone (ctest does)";
	}

	/** A rack unit wired as a host wires it: its schedule blocks fetched, then its resources allocated. */
	struct Wired
	{
		// Holds a reference, so the unit lives as long as this struct. The member order matters:
		// make () fills the struct by position.
		platform::StrongRef<platform::AUAudioUnit> unit;
		platform::AUScheduleParameterBlock parameter;
		platform::AUScheduleMIDIEventBlock midi;

		platform::AUAudioUnit* operator-> () const { return unit.get (); }
		// False for the empty Wired that make () returns on failure. Check it before using ->,
		// which would hand out a null pointer.
		explicit operator bool () const { return unit.get () != nullptr; }
	};

	// The array references accept only literals of four letters plus the terminator; a code of
	// another length does not compile.
	static Wired make (const char (&type)[5], const char (&subtype)[5])
	{
		// The handler may be called later or on another thread. It holds the promise by reference,
		// so this frame has to stay until it has run; future.get () blocks for that, without a
		// time limit.
		std::promise<platform::StrongRef<platform::AUAudioUnit>> promise;
		auto future = promise.get_future ();
		platform::AUAudioUnit::instantiateWithComponentDescription (
		    {platform::FourCC (type), platform::FourCC (subtype), platform::FourCC ("TVOK"), 0, 0}, 0,
		    [&promise] (platform::AUAudioUnit* unit, platform::NSError*) { promise.set_value (platform::StrongRef<platform::AUAudioUnit>::retain (unit)); });
		platform::StrongRef<platform::AUAudioUnit> unit = future.get ();
		EXPECT_TRUE (unit) << "the rack is in the bundle";
		// EXPECT_TRUE records the failure but goes on, and an ASSERT cannot be used in a function
		// that returns a value, hence the explicit way out.
		if (!unit)
			return {};
		// Four bytes a frame with two 32-bit channels means each channel has a buffer of its own,
		// which is the layout Renderer hands to the render block.
		platform::AudioStreamBasicDescription asbd {kRate, platform::kAudioFormatLinearPCM, 41, 4, 1, 4, 2, 32, 0};
		platform::StrongRef<platform::AVAudioFormat> format = platform::AVAudioFormat::initWithStreamDescription (&asbd);
		unit->outputBusses ()->objectAtIndexedSubscript (0)->setFormat (format.get (), nullptr);
		// Renderer asks for exactly this many frames in each call, so the limit has to be in place
		// before the resources are allocated.
		unit->setMaximumFramesToRender (kFrames);
		// Both blocks are fetched here, ahead of the allocation on the next line. Swapping the two
		// steps would leave every test with blocks whose events go nowhere, as the last test in
		// the file shows.
		Wired wired {unit, unit->scheduleParameterBlock (), unit->scheduleMIDIEventBlock ()};
		EXPECT_TRUE (unit->allocateRenderResourcesAndReturnError (nullptr));
		return wired;
	}

	// Plays the host's part: calls the render block for consecutive spans of kFrames and keeps the
	// clock and the sample memory between calls.
	struct Renderer
	{
		platform::AURenderBlock block;
		// Two channels for each of up to eight buses: bus b writes channels 2b and 2b + 1, so bus
		// 7 ends at channel 15. Rendering more buses would index past the end.
		std::vector<std::vector<float>> out = std::vector<std::vector<float>> (16, std::vector<float> (kFrames));
		std::vector<float> input = std::vector<float> (kFrames);
		// Sample time of the next block to render. A test may set it before the first render to
		// start the clock elsewhere, or read it to place events near the coming block.
		double time = 0;

		/** One block of `buses` output buses; the output of bus 0 is returned channel 0. */
		platform::AUAudioUnitStatus render (int buses)
		{
			platform::AudioTimeStamp stamp {};
			stamp.mSampleTime = time;
			// The clock moves once a call, not once a bus, and also when a render fails. The stamp
			// keeps the earlier value, so all buses of the first call see 0 and those of the
			// second see 512.
			time += kFrames;
			platform::AudioUnitRenderActionFlags flags = 0;
			// Answers a pull by pointing the unit at `input` rather than copying, with the same
			// samples for left and right. The cast reaches the second buffer, since the plain list
			// type declares just one; the unit must therefore pass a stereo list.
			auto pull = [this] (platform::AudioUnitRenderActionFlags*, const platform::AudioTimeStamp*, platform::AUAudioFrameCount, platform::NSInteger,
			                    platform::AudioBufferList* in) -> platform::AUAudioUnitStatus {
				auto* list = reinterpret_cast<platform::StereoAudioBufferList*> (in);
				list->mBuffers[0].mData = input.data ();
				list->mBuffers[1].mData = input.data ();
				return platform::noErr;
			};
			// A named object, because its address goes into each render call below and has to stay
			// valid throughout the loop.
			const platform::AURenderPullInputBlock pullBlock (pull);
			for (int bus = 0; bus < buses; ++bus)
			{
				platform::StereoAudioBufferList list;
				list.mNumberBuffers = 2;
				list.mBuffers[0] = {1, kFrames * 4, out[static_cast<size_t> (2 * bus)].data ()};
				list.mBuffers[1] = {1, kFrames * 4, out[static_cast<size_t> (2 * bus + 1)].data ()};
				// The first failing bus ends the call; the buses after it keep the samples of the
				// block before.
				const platform::AUAudioUnitStatus status = (*block) (&flags, &stamp, kFrames, bus, list.list (), &pullBlock);
				if (status != platform::noErr)
					return status;
			}
			return platform::noErr;
		}
	};
};

// In-place forward transform. The size must be a power of two, as both the reordering and the
// doubling of len rely on it. The result is not scaled, which does not matter to a caller that
// compares energies within one spectrum.
void fft (std::vector<std::complex<double>>& a)
{
	const size_t n = a.size ();
	// Puts the samples in bit-reversed order. j is i with its bits mirrored, counted up from the
	// top bit: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j keeps a pair
	// from being swapped back.
	for (size_t i = 1, j = 0; i < n; ++i)
	{
		size_t bit = n >> 1;
		for (; j & bit; bit >>= 1)
			j ^= bit;
		j ^= bit;
		if (i < j)
			std::swap (a[i], a[j]);
	}
	// Each pass joins neighbouring transforms of len / 2 points into one of len points, until one
	// covers the whole array.
	for (size_t len = 2; len <= n; len <<= 1)
	{
		const std::complex<double> w = std::polar (1.0, -2 * M_PI / double (len));
		for (size_t i = 0; i < n; i += len)
		{
			std::complex<double> wn (1);
			for (size_t k = 0; k < len / 2; ++k, wn *= w)
			{
				// Both inputs are copied out first, because the two results overwrite the slots
				// they came from.
				const auto u = a[i + k];
				const auto v = a[i + k + len / 2] * wn;
				a[i + k] = u + v;
				a[i + k + len / 2] = u - v;
			}
		}
	}
}

} // namespace

// Holds one high note, takes the spectrum of its later part and splits the energy into what lies
// near a multiple of the pitch and what does not. Aliased partials fold back to frequencies
// between the harmonics and land in the second sum.
TEST_F (RackUnitTest, HighNotesAreBandLimited)
{
	Wired unit = make ("aumu", "auge");
	ASSERT_TRUE (unit);
	platform::AUParameterTree* tree = unit->parameterTree ();
	tree->parameterWithAddress (2)->setValue (0);   // no detune
	tree->parameterWithAddress (3)->setValue (100); // filter open
	tree->parameterWithAddress (5)->setValue (0);
	tree->parameterWithAddress (8)->setValue (100); // full sustain
	Renderer renderer {unit->renderBlock ()};
	const platform::UInt8 on[3] = {0x90, 100, 127}; // 2637 Hz: a naive saw aliases loudly here
	(*unit.midi) (0, 0, 3, on);
	std::vector<float> signal;
	// 80 blocks give 40960 samples, of which the last 32768 are analysed. The first 8192, about
	// 171 ms, are left out so that the start of the note does not smear the spectrum.
	for (int block = 0; block < 80; ++block)
	{
		ASSERT_EQ (renderer.render (1), platform::noErr);
		signal.insert (signal.end (), renderer.out[0].begin (), renderer.out[0].end ());
	}
	const size_t n = 32768;
	std::vector<std::complex<double>> spectrum (n);
	// A Hann window: it fades both ends to zero, so a steady partial stays within a few bins
	// instead of leaking across the spectrum and passing for aliasing.
	for (size_t i = 0; i < n; ++i)
		spectrum[i] = signal[signal.size () - n + i] * (0.5 - 0.5 * std::cos (2 * M_PI * double (i) / double (n)));
	fft (spectrum);
	const double f0 = 440.0 * std::pow (2.0, (100 - 69) / 12.0);
	double harmonic = 0;
	double other = 0;
	// Starts above the lowest bins to leave out any constant offset, and stops at half the size
	// because the spectrum of a real signal mirrors itself there.
	for (size_t bin = 4; bin < n / 2; ++bin)
	{
		const double frequency = double (bin) * kRate / double (n);
		const double ratio = frequency / f0;
		// Distance to the nearest harmonic, in bins. The pitch lies at about bin 1800.2, so bin
		// 3600 is 0.4 from the second harmonic and counts as harmonic, while bin 3610 is 9.6 away
		// and does not. Requiring a rounded ratio of at least 1 keeps bins near zero from matching
		// a "harmonic 0".
		const double distance = std::abs (ratio - std::round (ratio)) * f0 / (kRate / double (n));
		(distance <= 4 && std::round (ratio) >= 1 ? harmonic : other) += std::norm (spectrum[bin]);
	}
	// -30 dB means less than a thousandth of the harmonic energy. Complete silence gives 0 / 0,
	// and the NaN fails the comparison as well.
	const double aliasDb = 10 * std::log10 (other / harmonic);
	EXPECT_LT (aliasDb, -30.0) << "energy off the harmonics";
	unit->deallocateRenderResources ();
}

// Floods each component with random events and extreme samples, and requires three things of every
// block: success, finite output and no allocation while rendering.
TEST_F (RackUnitTest, OutputStaysFiniteWhateverItIsSent)
{
	for (const auto& [type, subtype] : {std::pair {"aumu", "auge"}, std::pair {"aumu", "aug8"}, std::pair {"aumf", "aufx"},
	                                    std::pair {"aumf", "auf8"}})
	{
		SCOPED_TRACE (subtype);
		// The pairs hold plain pointers, while make () wants arrays of five, so the letters are
		// copied out and terminated by hand.
		const char typeCode[5] = {type[0], type[1], type[2], type[3], 0};
		const char subtypeCode[5] = {subtype[0], subtype[1], subtype[2], subtype[3], 0};
		Wired unit = make (typeCode, subtypeCode);
		ASSERT_TRUE (unit);
		const int buses = static_cast<int> (unit->outputBusses ()->count ());
		Renderer renderer {unit->renderBlock ()};
		platform::AUScheduleParameterBlock parameter = unit.parameter;
		platform::AUScheduleMIDIEventBlock midi = unit.midi;
		// The fixed seed, started afresh for each component, lets a failing block be reproduced by
		// running the test again.
		std::mt19937 random (99);
		std::uniform_int_distribution<int> byte (0, 255);
		// Used both as parameter values and as input samples, so NaN and the infinities arrive by
		// both routes.
		const float values[] = {0.f, 100.f, -1e30f, 1e30f, std::numeric_limits<float>::quiet_NaN (),
		                        std::numeric_limits<float>::infinity (), -std::numeric_limits<float>::infinity (), 50.f};
		size_t allocations = 0;
		for (int block = 0; block < 300; ++block)
		{
			for (int i = 0; i < 16; ++i)
			{
				// Status and data bytes are drawn alike, and the length passed is 1 to 3 whatever
				// the status calls for, so malformed and cut-off messages are part of the mix.
				const platform::UInt8 bytes[3] = {static_cast<platform::UInt8> (byte (random)), static_cast<platform::UInt8> (byte (random)),
				                        static_cast<platform::UInt8> (byte (random))};
				(*midi) (byte (random) % 600 - 50, 0, 1 + byte (random) % 3, bytes);
				(*parameter) (static_cast<platform::AUEventSampleTime> (renderer.time) + byte (random) % 700 - 100, 0,
				              static_cast<platform::AUParameterAddress> (byte (random) % 40), values[byte (random) % 8]);
			}
			for (size_t i = 0; i < kFrames; ++i)
				renderer.input[i] = values[byte (random) % 8];
			platform::AUAudioUnitStatus status;
			{
				// The inner scope limits the count to the render call. Scheduling above and the
				// assertions below stay outside it.
				testing_support::AllocationCounter counter;
				status = renderer.render (buses);
				allocations += counter.count ();
			}
			ASSERT_EQ (status, platform::noErr);
			for (int channel = 0; channel < 2 * buses; ++channel)
				for (float sample : renderer.out[static_cast<size_t> (channel)])
					ASSERT_TRUE (std::isfinite (sample)) << "block " << block;
		}
		EXPECT_EQ (allocations, 0u);
		unit->deallocateRenderResources ();
	}
}

TEST_F (RackUnitTest, EventTimesFollowTheRenderTimeStamp)
{
	// Where a note scheduled before a block starts sounding in it, by its time:
	// -1 means it does not sound in that block.
	struct Case { const char* name; platform::AUEventSampleTime time; int64_t sample; };
	// 5120. Starting well above zero leaves room for a time 700 frames earlier, 4420, that is
	// still positive.
	const double start = 10 * kFrames; // the block's sample time
	// The last column is the index within the block. The final row is due at 5652; the next block
	// begins at 5632, so it should start there at index 20.
	const Case cases[] = {
	    {"inside the block", platform::AUEventSampleTime (start) + 100, 100},
	    {"before the block: now", platform::AUEventSampleTime (start) - 700, 0},
	    {"immediately", platform::AUEventSampleTimeImmediate, 0},
	    {"immediately, plus an offset", platform::AUEventSampleTimeImmediate + 250, 250},
	    {"a later block", platform::AUEventSampleTime (start) + kFrames + 20, -1},
	};
	// A new unit for each case, so no note from the case before is still sounding.
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		Wired unit = make ("aumu", "auge");
		ASSERT_TRUE (unit);
		Renderer renderer {unit->renderBlock ()};
		renderer.time = start;
		const platform::UInt8 on[3] = {0x90, 69, 127};
		(*unit.midi) (c.time, 0, 3, on);
		ASSERT_EQ (renderer.render (1), platform::noErr);
		const auto& left = renderer.out[0];
		// The first audible sample. The checks below allow 64 frames after the expected index, so
		// the sound has room to rise above this threshold.
		const auto first = std::find_if (left.begin (), left.end (), [] (float v) { return std::abs (v) > 1e-6f; });
		if (c.sample < 0)
		{
			EXPECT_EQ (first, left.end ()) << "nothing before its time";
			// Renders the following block into the same memory; `left` is a reference and now
			// shows the new samples.
			ASSERT_EQ (renderer.render (1), platform::noErr);
			const auto later = std::find_if (left.begin (), left.end (), [] (float v) { return std::abs (v) > 1e-6f; });
			ASSERT_NE (later, left.end ()) << "it sounds in its own block";
			EXPECT_GE (later - left.begin (), 20);
			EXPECT_LT (later - left.begin (), 20 + 64);
		}
		else
		{
			ASSERT_NE (first, left.end ());
			EXPECT_GE (first - left.begin (), c.sample);
			EXPECT_LT (first - left.begin (), c.sample + 64);
		}
	}
}

TEST_F (RackUnitTest, ScheduleBlocksFetchedAfterAllocationDeliverNothing)
{
	// As on the system: a host fetches the schedule blocks before allocating.
	for (bool early : {true, false})
	{
		SCOPED_TRACE (early ? "fetched before allocation" : "fetched after allocation");
		// Set up before the unit is made, so that messages from wiring it are captured too.
		platform::LogCapture log;
		Wired unit = make ("aumu", "auge");
		ASSERT_TRUE (unit);
		// make () has already allocated by now, so fetching again here is the late fetch under
		// test. The blocks in `unit` are from before the allocation.
		platform::AUScheduleMIDIEventBlock midi = early ? unit.midi : unit->scheduleMIDIEventBlock ();
		platform::AUScheduleParameterBlock parameter = early ? unit.parameter : unit->scheduleParameterBlock ();
		// A late block is not null: a host cannot tell from the pointer that its events will be
		// lost.
		ASSERT_TRUE (midi && parameter);
		(*parameter) (platform::AUEventSampleTimeImmediate, 0, 8, 100.f); // full sustain
		const platform::UInt8 on[3] = {0x90, 69, 127};
		(*midi) (platform::AUEventSampleTimeImmediate, 0, 3, on);
		Renderer renderer {unit->renderBlock ()};
		float peak = 0;
		for (int block = 0; block < 4; ++block)
		{
			ASSERT_EQ (renderer.render (1), platform::noErr);
			for (float v : renderer.out[0])
				peak = std::max (peak, std::abs (v));
		}
		// One comparison for both runs: the early one must be heard, the late one must stay at or
		// below 0.01.
		EXPECT_EQ (peak > 0.01f, early) << "peak " << peak;
		const std::string prefix = unit->className ();
		// Each late fetch is reported once under the unit's own class name, and a correct host
		// causes no message at all.
		EXPECT_EQ (log.count (prefix + ": scheduleMIDIEventBlock fetched after allocateRenderResources: its events reach "
		                               "nothing (fetch it before allocating)"), early ? 0u : 1u);
		EXPECT_EQ (log.count (prefix + ": scheduleParameterBlock fetched after allocateRenderResources: its events reach "
		                               "nothing (fetch it before allocating)"), early ? 0u : 1u);
		unit->deallocateRenderResources ();
	}
}
