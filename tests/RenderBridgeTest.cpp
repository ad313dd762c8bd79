// One host block through the built module into the scripted unit: what the
// unit receives, and what the host's buffers hold afterwards.
#include "support/AllocationCounter.h"
#include "support/BridgeFixture.h"

#include "audiounit/MPEZone.h"
#include "parameters/ParameterIds.h"

#include "host/ComponentHandler.h"
#include "host/Notes.h"
#include "host/Strings.h"

#include "pluginterfaces/vst/ivstnoteexpression.h"
#include "pluginterfaces/vst/ivstphysicalui.h"
#include "public.sdk/source/vst/vsteventshelper.h"

#include <algorithm>
#include <cmath>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testing_support::AllocationCounter;
using testing_support::BridgeTest;
using testing_support::ScheduledMIDI;
using testing_support::ScriptedAudioUnit;

namespace {

// A record's `length` is the message's real size, while `bytes` has room for just its start, so
// the copy takes the smaller of the two. A long message compares by its first bytes alone; its
// full length and final byte have to be checked through `length` and `last`.
std::vector<uint8_t> bytesOf (const ScheduledMIDI& m)
{
	return std::vector<uint8_t> (m.bytes.begin (), m.bytes.begin () + std::min<platform::NSInteger> (m.length, m.bytes.size ()));
}

// SysEx as a host may send it, without the framing the unit takes.
constexpr uint8_t kBareSysEx[] = {0x7E, 0x7F, 0x09, 0x01};

/** Runs blocks until the unit's time line stands at `position`. */
void advanceTo (host::Plugin& plugin, host::ProcessBuffers& buffers, int64 position)
{
	// Counts from zero, so `position` equals the unit's time only when the plug-in has just been
	// activated. Called later, it moves the time line on by `position` samples instead.
	int64 done = 0;
	while (done < position)
	{
		// No block may exceed the buffers' maximum, and the last one is cut to what remains: 48000
		// with a maximum of 4000 takes twelve full blocks, while 9000 would take 4000, 4000 and
		// 1000.
		const int32 n = static_cast<int32> (std::min<int64> (buffers.maxSamples (), position - done));
		plugin.processor ()->process (buffers.data (n));
		buffers.advance ();
		done += n;
	}
}

} // namespace

// Moves the time line to 48000 first, so that an event carrying the bare offset within the block
// (17) can be told from one carrying the sample time (48017).
TEST_F (BridgeTest, ParameterChangesBecomeUnitEventsAndMIDI)
{
	host::Plugin& plugin = make ("Ostrel");
	auto unit = activate (plugin, 48000, 4000);
	ASSERT_TRUE (unit);
	host::ProcessBuffers buffers (plugin.component (), 4000);
	advanceTo (plugin, buffers, 48000);
	// Drops what the twelve blocks before may have left, so that the indices below count from the
	// tested block.
	unit->parameters.clear ();
	unit->midi.clear ();

	// An empty `bytes` means that the change must produce no MIDI at all.
	struct Case { ParamID id; double value; std::vector<uint8_t> bytes; };
	// The ids and bytes fit 1000 + 130 * channel + controller, where 128 is channel pressure and
	// 129 pitch bend. So 1267 = 1000 + 2 * 130 + 7 is controller 7 on channel 2, and 3079 = 1000 +
	// 15 * 130 + 129 is the bend of channel 15, the last id. A bend has 14 bits, low seven first:
	// 0.5 gives 8192, sent as 0x00 0x40. Repeated ids stand next to one another, so the expected
	// order holds whether or not their points share a queue.
	const Case cases[] = {
	    {1267, 0.5, {0xB2, 0x07, 0x40}},  // 63.5 rounds to 64
	    {1128, 1.0, {0xD0, 0x7F}},
	    {3079, 0.5, {0xEF, 0x00, 0x40}},
	    {3079, 1.0, {0xEF, 0x7F, 0x7F}},
	    {3079, 0.0, {0xEF, 0x00, 0x00}},
	    {1007, 1.5, {0xB0, 0x07, 0x7F}},  // clamped: never a data byte of 128
	    {1007, -0.2, {0xB0, 0x07, 0x00}},
	    {1007, std::nan (""), {}},
	    {3080, 0.5, {}},                   // above the registered ids
	    {999999, 0.5, {}},
	};
	auto& changes = buffers.inputChanges ();
	changes.add (5, 17, 0.25);
	for (const Case& c : cases)
		changes.add (c.id, 17, c.value);
	// Not a number has no place in the range to be clamped to, so it is dropped, whereas the 1.5
	// after it is clamped. That leaves one event for id 7.
	changes.add (7, 3, std::nan (""));
	changes.add (7, 4, 1.5);
	plugin.processor ()->process (buffers.data (64));
	buffers.advance ();

	// The events come in the order the changes were added, not in time order: id 5 at 48017 stands
	// before id 7 at 48004.
	const auto parameters = unit->parameters.all ();
	ASSERT_EQ (parameters.size (), 2u);
	EXPECT_EQ (parameters[0].time, 48017);
	EXPECT_EQ (parameters[0].ramp, 0u);
	EXPECT_EQ (parameters[0].address, 5u);
	// The normalized value is scaled to the parameter's own range: 0.25 becomes 25 and a clamped
	// 1.0 becomes 100.
	EXPECT_FLOAT_EQ (parameters[0].value, 25.f);
	EXPECT_EQ (parameters[1].time, 48004);
	EXPECT_FLOAT_EQ (parameters[1].value, 100.f) << "clamped";

	const auto midi = unit->midi.all ();
	// Seven of the ten cases send a message. An exact count matters, because a message from a case
	// meant to be silent would otherwise shift the comparisons below or go unseen at the end.
	size_t expected = 0;
	for (const Case& c : cases)
		expected += c.bytes.empty () ? 0 : 1;
	ASSERT_EQ (midi.size (), expected);
	size_t k = 0;
	for (const Case& c : cases)
	{
		if (c.bytes.empty ())
			continue;
		SCOPED_TRACE (c.id);
		EXPECT_EQ (bytesOf (midi[k]), c.bytes);
		EXPECT_EQ (midi[k].time, 48017) << "MIDI carries the sample time, as parameters do";
		EXPECT_EQ (midi[k].cable, 0);
		++k;
	}
}

TEST_F (BridgeTest, TheMIDIControllersReachAUnitWithoutParameters)
{
	// A unit with no parameters of its own (no parameter schedule block)
	// still hears the controllers, channel pressure and pitch bend.
	testing_support::ScriptedRack::instance ().withoutParameters = true;
	// Made after the flag is set, so the unit already comes without parameters.
	host::Plugin& plugin = make ("Ostrel");
	auto unit = activate (plugin, 48000, 64);
	ASSERT_TRUE (unit);
	host::ProcessBuffers buffers (plugin.component (), 64);
	// Id 5 has no parameter behind it here and is not a controller id either, so it must vanish:
	// two messages and no parameter event come out of three changes.
	buffers.inputChanges ().add (5, 3, 0.25);
	buffers.inputChanges ().add (1007, 3, 1.0);
	buffers.inputChanges ().add (1128, 4, 1.0);
	plugin.processor ()->process (buffers.data (64));
	const auto midi = unit->midi.all ();
	ASSERT_EQ (midi.size (), 2u);
	EXPECT_EQ (bytesOf (midi[0]), (std::vector<uint8_t> {0xB0, 0x07, 0x7F}));
	EXPECT_EQ (bytesOf (midi[1]), (std::vector<uint8_t> {0xD0, 0x7F}));
	EXPECT_EQ (midi[1].time, 4);
	EXPECT_EQ (unit->parameters.size (), 0u);
	plugin.component ()->setActive (false);
}

TEST_F (BridgeTest, NoteEventsBecomeMIDIAfterTheParameters)
{
	host::Plugin& plugin = make ("Ostrel");
	auto unit = activate (plugin, 48000, 512);
	ASSERT_TRUE (unit);
	host::ProcessBuffers buffers (plugin.component (), 512);
	struct Case { Event event; std::vector<uint8_t> bytes; };
	// One event is refilled for each case; `cases` keeps copies, so reusing it does not disturb
	// those already stored.
	Event e {};
	std::vector<Case> cases;
	cases.push_back ({host::noteOnEvent (e, 0, 60, 1.0f, -1, -1, 0, 100), {0x90, 0x3C, 0x7F}});
	// Velocities are cut, not rounded: 0.5 * 127 = 63.5 gives 63, and 0.999 gives 126. Controller
	// changes round the same 63.5 up to 64, so the two conversions can't be merged without
	// changing one of them.
	cases.push_back ({host::noteOnEvent (e, 0, 60, 0.5f, -1, -1, 0, 101), {0x90, 0x3C, 63}});
	cases.push_back ({host::noteOnEvent (e, 0, 60, 0.999f, -1, -1, 0, 102), {0x90, 0x3C, 126}});
	// The highest channel and pitch that are still valid. A note-on with velocity 0 keeps its 0x9F
	// status, though MIDI receivers read it as a note-off.
	cases.push_back ({host::noteOnEvent (e, 15, 127, 0.0f, -1, -1, 3, 103), {0x9F, 0x7F, 0x00}});
	cases.push_back ({host::noteOffEvent (e, 1, 60, 0.5f, -1, 0, 104), {0x81, 0x3C, 0x3F}});
	cases.push_back ({host::noteOffEvent (e, 1, 60, 0.0f, -1, 0, 105), {0x81, 0x3C, 0x00}});
	cases.push_back ({host::noteOnEvent (e, 0, 60, 1.7f, -1, -1, 0, 106), {0x90, 0x3C, 0x7F}});
	cases.push_back ({host::noteOnEvent (e, 16, 60, 1.0f, -1, -1, 0, 107), {}});   // no channel 16
	cases.push_back ({host::noteOnEvent (e, -1, 60, 1.0f, -1, -1, 0, 108), {}});
	cases.push_back ({host::noteOnEvent (e, 0, 128, 1.0f, -1, -1, 0, 109), {}});   // no pitch 128
	Helpers::init (e, Event::kPolyPressureEvent, 0, 110);
	e.polyPressure = {2, 64, 0.5f, -1};
	cases.push_back ({e, {0xA2, 0x40, 63}});
	e.polyPressure = {16, 64, 0.5f, -1};
	cases.push_back ({e, {}});
	// SysEx, framed as the unit takes it whether or not the host framed it.
	const std::vector<uint8_t> framed {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, bare {0x7E, 0x7F, 0x09, 0x01}, open {0xF0, 0x43, 0x12};
	// The event holds a pointer to the vector's bytes, not a copy, so the vectors have to live
	// until `process` has returned. They are locals of the test for that reason, never temporaries
	// in the call.
	auto sysEx = [&] (const std::vector<uint8_t>& bytes, int32 offset) {
		Helpers::init (e, Event::kDataEvent, 0, offset);
		e.data = {static_cast<uint32> (bytes.size ()), DataEvent::kMidiSysEx, bytes.data ()};
		return e;
	};
	cases.push_back ({sysEx (framed, 111), framed});
	cases.push_back ({sysEx (bare, 112), {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}});
	// The opening 0xF0 is already there, so just the closing 0xF7 is added; the bare message
	// before it gets both.
	cases.push_back ({sysEx (open, 113), {0xF0, 0x43, 0x12, 0xF7}});
	Helpers::init (e, Event::kDataEvent, 0, 114);
	cases.push_back ({e, {}}); // empty
	// Longer than a block's room: framed, it is the host's own bytes; bare, it cannot be framed.
	std::vector<uint8_t> longFramed (70000, 0x11), longBare (70000, 0x22);
	longFramed.front () = 0xF0;
	longFramed.back () = 0xF7;
	// Eight bytes are what a record keeps of a message. The rest of this one is covered by its
	// length of 70000 and its last byte, checked further down.
	cases.push_back ({sysEx (longFramed, 115), {0xF0, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}});
	cases.push_back ({sysEx (longBare, 116), {}});
	for (Case& c : cases)
		buffers.inputEvents ().addEvent (c.event);
	// Offset 200 is later than that of any event above, yet its message is expected first: the
	// order is by kind, parameters before notes, and not by time.
	buffers.inputChanges ().add (1007, 200, 1.0);
	plugin.processor ()->process (buffers.data (256));

	const auto midi = unit->midi.all ();
	ASSERT_FALSE (midi.empty ());
	EXPECT_EQ (bytesOf (midi[0]), (std::vector<uint8_t> {0xB0, 0x07, 0x7F})) << "parameters before notes";
	// Index 0 is the controller message, so the notes are matched from 1.
	size_t k = 1;
	for (const Case& c : cases)
	{
		if (c.bytes.empty ())
			continue;
		ASSERT_LT (k, midi.size ());
		EXPECT_EQ (bytesOf (midi[k]), c.bytes) << "offset " << c.event.sampleOffset;
		EXPECT_EQ (midi[k].time, c.event.sampleOffset);
		// The end of a long message is not in `bytes`, so the closing 0xF7 is looked up in the
		// separately recorded last byte.
		if (c.event.type == Event::kDataEvent)
			EXPECT_EQ (midi[k].last, 0xF7) << "offset " << c.event.sampleOffset;
		++k;
	}
	// With each expected message matched in turn, equal counts show that the silent cases added
	// nothing.
	EXPECT_EQ (k, midi.size ());
	EXPECT_EQ (midi.back ().length, 70000) << "the long framed message whole";
	// What did not fit is said off the audio thread, at the next control call.
	EXPECT_EQ (log.count ("dropped 1 SysEx messages that did not fit a block's 65536 bytes"), 0u);
	callThatMayCallBack (plugin);
	// One message is counted, the bare one of 70000 bytes. The empty event at offset 114 also sent
	// nothing but is not reported as dropped.
	EXPECT_EQ (log.count ("dropped 1 SysEx messages that did not fit a block's 65536 bytes"), 1u);
}

TEST_F (BridgeTest, SilenceUntilWiredThenRenderedPerBus)
{
	// Delivery is held before the plug-in is made, so it is activated and processes its first
	// block while no unit has come.
	testing_support::ScriptedRack::instance ().setDelivery (testing_support::ScriptedRack::Delivery::held);
	host::Plugin& plugin = make ("Ostrel 16ch");
	setup (plugin, 48000, 128);
	ASSERT_EQ (plugin.component ()->setActive (true), kResultOk);
	host::ProcessBuffers buffers (plugin.component (), 128);
	// Filled with a level that is neither silence nor a tone of the unit, so the zeros below can
	// only have been written by `process`.
	for (int32 bus = 0; bus < 8; ++bus)
		std::fill_n (buffers.channel (kOutput, bus, 1), 128, 0.5f);
	buffers.inputChanges ().add (3, 0, 0.5);
	plugin.processor ()->process (buffers.data (128));
	buffers.advance ();
	for (int32 bus = 0; bus < 8; ++bus)
		EXPECT_EQ (buffers.channel (kOutput, bus, 1)[127], 0.f);

	testing_support::ScriptedRack::instance ().release ();
	// `this->` is needed because the new local `unit` already hides the fixture's method of that
	// name within its own initializer.
	auto unit = this->unit ();
	ASSERT_TRUE (unit);
	EXPECT_EQ (unit->parameters.size (), 0u) << "changes of a silent block are not scheduled (the unit is given their values)";

	// A zero-length block schedules, renders every bus, and does not move the time line.
	buffers.inputChanges ().add (3, 0, 0.5);
	plugin.processor ()->process (buffers.data (0));
	buffers.advance ();
	plugin.processor ()->process (buffers.data (128));
	buffers.advance ();
	plugin.processor ()->process (buffers.data (128));

	const auto renders = unit->renders.all ();
	// Three blocks of eight buses: renders 0 to 7 belong to the empty block, 8 to 15 to the first
	// full one and 16 to 23 to the second.
	ASSERT_EQ (renders.size (), 24u);
	// The 128 silent samples were played before the unit came, so its time line starts at 0 with
	// the first block it takes part in.
	EXPECT_EQ (unit->parameters.all ().at (0).time, 0) << "the silent block did not count";
	for (size_t i = 0; i < renders.size (); ++i)
	{
		EXPECT_EQ (renders[i].bus, static_cast<platform::NSInteger> (i % 8));
		EXPECT_EQ (renders[i].frames, i < 8 ? 0u : 128u);
		// The empty block and the first full one both stand at 0, since no samples lie between
		// them; the second full one stands at 128. All eight buses of a block share the time, so
		// it may move on only after the last bus.
		EXPECT_EQ (renders[i].sampleTime, i < 16 ? 0.0 : 128.0) << "one time stamp per block";
		EXPECT_EQ (renders[i].timeStampFlags, platform::kAudioTimeStampSampleTimeValid | platform::kAudioTimeStampHostTimeValid);
		EXPECT_EQ (renders[i].actionFlags, 0u);
	}
	for (int32 bus = 0; bus < 8; ++bus)
	{
		// The unit plays 0.01 * (bus + 1) on the left and 0.001 more on the right, which makes
		// swapped buses or channels visible: bus 7 gives 0.08 and 0.081.
		EXPECT_FLOAT_EQ (buffers.channel (kOutput, bus, 0)[0], 0.01f * (bus + 1));
		EXPECT_FLOAT_EQ (buffers.channel (kOutput, bus, 1)[127], 0.01f * (bus + 1) + 0.001f);
	}
}

// The system time can be missing in two ways, a context with its flag cleared and no context at
// all. Both must give a stamp with the sample time alone.
TEST_F (BridgeTest, TimeStampWithoutSystemTime)
{
	host::Plugin& plugin = make ("Ostrel");
	auto unit = activate (plugin);
	host::ProcessBuffers buffers (plugin.component (), 64);
	buffers.context ().state &= ~ProcessContext::kSystemTimeValid;
	plugin.processor ()->process (buffers.data (64));
	ProcessData& data = buffers.data (64);
	data.processContext = nullptr;
	plugin.processor ()->process (data);
	const auto renders = unit->renders.all ();
	ASSERT_EQ (renders.size (), 2u);
	for (const auto& render : renders)
	{
		EXPECT_EQ (render.timeStampFlags, platform::kAudioTimeStampSampleTimeValid);
		EXPECT_EQ (render.hostTime, 0u);
	}
	// This block came without a context, so its position can't be the host's: 64 is the bridge's
	// own count of the samples in the block before.
	EXPECT_EQ (renders[1].sampleTime, 64.0);
}

TEST_F (BridgeTest, HostTimeIsInTheUnitsClock)
{
	// VST 3's systemTime is nanoseconds; a render time stamp's host time is
	// mach ticks: nanoseconds on Intel, 125 / 3 ns each on Apple silicon.
	struct Case { const char* timebase; platform::UInt64 ticks; };
	// A timebase is nanoseconds per tick, so ticks = nanoseconds * denominator / numerator: 10^12
	// * 3 / 125 = 24 * 10^9.
	for (const Case& c : {Case {"", 1'000'000'000'000u}, Case {"125/3", 24'000'000'000u}, Case {"1/1", 1'000'000'000'000u}})
	{
		SCOPED_TRACE (c.timebase);
		// The variable is set just while the plug-in is made, so the timebase has to be read by
		// then; reading it first in `process` would miss it.
		setenv ("OSTREL_TEST_MACH_TIMEBASE", c.timebase, 1);
		host::Plugin& plugin = make ("Ostrel");
		unsetenv ("OSTREL_TEST_MACH_TIMEBASE");
		auto unit = activate (plugin, 48000, 64);
		ASSERT_TRUE (unit);
		host::ProcessBuffers buffers (plugin.component (), 64);
		ProcessData& data = buffers.data (64);
		data.processContext->systemTime = 1'000'000'000'000; // 1000 s
		plugin.processor ()->process (data);
		const auto renders = unit->renders.all ();
		ASSERT_EQ (renders.size (), 1u);
		EXPECT_EQ (renders[0].hostTime, c.ticks);
		EXPECT_TRUE (renders[0].timeStampFlags & platform::kAudioTimeStampHostTimeValid);
		plugin.component ()->setActive (false);
		// Lets go of this case's plug-in before the next timebase is set. `plugin` is a reference
		// and is not to be used after this.
		plugins.clear ();
	}
}

TEST_F (BridgeTest, EffectOutputIsWhatTheUnitMadeOfTheHostsInput)
{
	struct Case { const char* cls; platform::NSInteger pullBus; };
	// A pull bus of -1 lets each output bus pull the input of its own number; any other value
	// makes all of them pull that one. Bus 8 of the sixteen-channel class is the first one past
	// its eight.
	for (const Case& c : {Case {"Ostrel FX", -1}, Case {"Ostrel FX 16ch", -1}, Case {"Ostrel FX 16ch", 3},
	                      Case {"Ostrel FX 16ch", 8}, Case {"Ostrel FX", 1}})
	{
		SCOPED_TRACE (std::string (c.cls) + " pulls " + std::to_string (c.pullBus));
		host::Plugin& plugin = make (c.cls);
		auto unit = activate (plugin, 48000, 64);
		ASSERT_TRUE (unit);
		unit->script.pullBus = c.pullBus;
		host::ProcessBuffers buffers (plugin.component (), 64);
		// Bus, channel and sample index all show in the value, so a mix-up of any of them fails.
		// Bus 3, channel 1, sample 63 holds 310.063, and the unit, which halves its input, must
		// return 155.0315.
		for (int32 bus = 0; bus < buffers.busCount (kInput); ++bus)
			for (int32 ch = 0; ch < 2; ++ch)
				for (int32 i = 0; i < 64; ++i)
					buffers.channel (kInput, bus, ch)[i] = static_cast<float> (bus * 100 + ch * 10) + 0.001f * i;
		plugin.processor ()->process (buffers.data (64));
		const int32 inputs = buffers.busCount (kInput);
		for (int32 bus = 0; bus < buffers.busCount (kOutput); ++bus)
		{
			const platform::NSInteger source = c.pullBus >= 0 ? c.pullBus : bus;
			for (int32 ch = 0; ch < 2; ++ch)
			{
				// A bus the block does not have is silence.
				const float expected = source < inputs ? 0.5f * (static_cast<float> (source * 100 + ch * 10) + 0.001f * 63) : 0.f;
				EXPECT_FLOAT_EQ (buffers.channel (kOutput, bus, ch)[63], expected) << "bus " << bus << " ch " << ch;
			}
		}
		plugin.component ()->setActive (false);
	}
}

TEST_F (BridgeTest, InstrumentPullsGetZeros)
{
	// The unit pulls input from an instrument, which has none to give. It does so once with
	// buffers of its own and once with none, where the zeros have to come in memory the bridge
	// provides.
	for (bool withoutMemory : {false, true})
	{
		host::Plugin& plugin = make ("Ostrel");
		auto unit = activate (plugin, 48000, 64);
		unit->script.instrumentPulls = true;
		unit->script.instrumentPullsWithoutMemory = withoutMemory;
		host::ProcessBuffers buffers (plugin.component (), 64);
		plugin.processor ()->process (buffers.data (64));
		const auto sums = unit->instrumentPullSamples.all ();
		ASSERT_EQ (sums.size (), 2u) << (withoutMemory ? "without memory" : "own memory");
		EXPECT_EQ (sums[0], 0.f) << "a null buffer would show as -1";
		EXPECT_EQ (sums[1], 0.f);
		plugin.component ()->setActive (false);
	}
}

TEST_F (BridgeTest, BusesWithoutTwoChannelsAndFailedRendersAreSilent)
{
	host::Plugin& plugin = make ("Ostrel 16ch");
	auto unit = activate (plugin, 48000, 64);
	host::ProcessBuffers buffers (plugin.component (), 64);
	// A level the unit does not play, so that a channel left alone can be told from one that was
	// cleared or rendered.
	for (int32 bus = 0; bus < 8; ++bus)
		for (int32 ch = 0; ch < 2; ++ch)
			std::fill_n (buffers.channel (kOutput, bus, ch), 64, 0.75f);
	ProcessData& data = buffers.data (64);
	// Two kinds of bus that can't take a stereo render: one with a single channel, and one with
	// two channels of which the second has no buffer. Whatever channels they do have must still be
	// cleared.
	data.outputs[2].numChannels = 1;
	Sample32* missing[2] = {buffers.channel (kOutput, 3, 0), nullptr};
	data.outputs[3].channelBuffers32 = missing;
	plugin.processor ()->process (data);
	EXPECT_EQ (buffers.channel (kOutput, 2, 0)[5], 0.f);
	EXPECT_EQ (buffers.channel (kOutput, 2, 1)[5], 0.75f) << "beyond the bus's channels: untouched";
	EXPECT_EQ (buffers.channel (kOutput, 3, 0)[5], 0.f);
	EXPECT_FLOAT_EQ (buffers.channel (kOutput, 4, 0)[5], 0.05f);
	// Eight buses less the two that are skipped.
	EXPECT_EQ (unit->renders.size (), 6u) << "buses 2 and 3 are not rendered";

	// From here on the unit's render returns an error. The buffers are refilled first, because the
	// zeros or tones of the block before could pass for a right result.
	unit->script.status = platform::kAudioUnitErr_TooManyFramesToProcess;
	for (int32 bus = 0; bus < 8; ++bus)
		std::fill_n (buffers.channel (kOutput, bus, 0), 64, 0.75f);
	plugin.processor ()->process (buffers.data (64));
	for (int32 bus = 0; bus < 8; ++bus)
		EXPECT_EQ (buffers.channel (kOutput, bus, 0)[10], 0.f) << "a failed render is silence, bus " << bus;
	plugin.component ()->setActive (false);
}

TEST_F (BridgeTest, BusRecordsBeyondThePlugInsAreTheHostsAlone)
{
	// Carla 2.5 passes its channel count as numOutputs with one bus record.
	// Here the host's array goes on past the plug-in's buses, with records of
	// its own: they are never rendered, cleared or read, and a pull of a bus
	// beyond the plug-in's gets silence, not the host's record.
	for (const char* cls : testing_support::kClassNames)
	{
		SCOPED_TRACE (cls);
		host::Plugin& plugin = make (cls);
		auto unit = activate (plugin, 48000, 64);
		ASSERT_TRUE (unit);
		host::ProcessBuffers buffers (plugin.component (), 64);
		const int32 outputs = buffers.busCount (kOutput), inputs = buffers.busCount (kInput);
		// Stands for memory the host uses for something else. The 0.75 put in before each block
		// and the odd silence flags must both come through unchanged.
		std::vector<float> hosts (2 * 64);
		Sample32* hostChannels[2] = {hosts.data (), hosts.data () + 64};
		AudioBusBuffers hostRecord {};
		hostRecord.numChannels = 2;
		hostRecord.channelBuffers32 = hostChannels;
		for (int32 bus = 0; bus < inputs; ++bus)
			for (int32 ch = 0; ch < 2; ++ch)
				std::fill_n (buffers.channel (kInput, bus, ch), 64, 0.25f);
		// First each bus pulls its own input, then all pull the number just past the plug-in's
		// inputs. The record found there is the host's, so reading it would give 0.375 instead of
		// silence.
		for (const platform::NSInteger pullBus : {platform::NSInteger (-1), platform::NSInteger (inputs)})
		{
			// An instrument has no inputs, so the second pull has nothing to test there.
			if (pullBus >= 0 && inputs == 0)
				continue;
			SCOPED_TRACE (pullBus);
			unit->script.pullBus = pullBus;
			unit->renders.clear ();
			std::fill (hosts.begin (), hosts.end (), 0.75f);
			hostRecord.silenceFlags = 0x5;
			ProcessData& data = buffers.data (64);
			// The records are copied but still point at the channels in `buffers`, so the
			// plug-in's real output lands there as usual and just the array around it is longer.
			std::vector<AudioBusBuffers> outputRecords (data.outputs, data.outputs + outputs);
			std::vector<AudioBusBuffers> inputRecords (data.inputs, data.inputs + inputs);
			// Doubles the array: the first half are the plug-in's buses, the second half all
			// copies of the one host record.
			outputRecords.resize (2 * outputs, hostRecord);
			inputRecords.resize (2 * inputs, hostRecord);
			data.outputs = outputRecords.data ();
			data.numOutputs = 2 * outputs;
			data.inputs = inputs ? inputRecords.data () : nullptr;
			data.numInputs = 2 * inputs;
			ASSERT_EQ (plugin.processor ()->process (data), kResultOk);
			EXPECT_EQ (unit->renders.size (), static_cast<size_t> (outputs)) << "the plug-in's buses, rendered";
			EXPECT_TRUE (std::all_of (hosts.begin (), hosts.end (), [] (float v) { return v == 0.75f; }))
			    << "the host's own buffers untouched";
			for (int32 bus = outputs; bus < 2 * outputs; ++bus)
				EXPECT_EQ (outputRecords[bus].silenceFlags, 0x5u);
			// With its own input the effect halves 0.25 to 0.125.
			if (inputs)
				EXPECT_EQ (buffers.channel (kOutput, 0, 0)[63], pullBus < 0 ? 0.125f : 0.f)
				    << "the effect's input, or silence for a bus it does not have";
			buffers.advance ();
		}
		plugin.component ()->setActive (false);
	}
}

TEST_F (BridgeTest, AHostThatPacksTheChannelsIntoOneRecordGetsEveryBus)
{
	// Carla 2.5 gives a sixteen-channel class one record of sixteen channels
	// per direction, and 16 as the record count: bus n is rendered into the
	// record's channels 2n and 2n + 1, the effect's bus n reads them from the
	// input's, and no record past the one given is read (here the array
	// holds only it: a read past it is out of bounds).
	for (const char* cls : {"Ostrel 16ch", "Ostrel FX 16ch"})
	{
		SCOPED_TRACE (cls);
		host::Plugin& plugin = make (cls);
		auto unit = activate (plugin, 48000, 64);
		ASSERT_TRUE (unit);
		const bool fx = std::string (cls).find ("FX") != std::string::npos;
		// The inputs start out empty. Their pointers are taken in the loop after `assign`, since
		// that allocates the storage.
		std::vector<std::vector<float>> out (16, std::vector<float> (64, 0.75f)), in (16);
		std::vector<Sample32*> outChannels, inChannels;
		for (int32 c = 0; c < 16; ++c)
		{
			in[c].assign (64, 0.02f * static_cast<float> (c + 1));
			outChannels.push_back (out[c].data ());
			inChannels.push_back (in[c].data ());
		}
		// An array of one on the heap, so that a read past it leaves the allocation, where a
		// memory checker can report it.
		auto output = std::make_unique<AudioBusBuffers[]> (1);
		auto input = std::make_unique<AudioBusBuffers[]> (1);
		output[0].numChannels = input[0].numChannels = 16;
		output[0].channelBuffers32 = outChannels.data ();
		input[0].channelBuffers32 = inChannels.data ();
		ProcessData data;
		data.processMode = kRealtime;
		data.symbolicSampleSize = kSample32;
		data.numSamples = 64;
		// The count says 16 although one record exists. The bridge has to notice the packing from
		// the record's own channel count and not walk the array.
		data.numOutputs = 16;
		data.outputs = output.get ();
		data.numInputs = fx ? 16 : 0;
		data.inputs = fx ? input.get () : nullptr;
		ASSERT_EQ (plugin.processor ()->process (data), kResultOk);
		EXPECT_EQ (unit->renders.size (), 8u) << "every bus rendered";
		for (int32 bus = 0; bus < 8; ++bus)
		{
			SCOPED_TRACE (bus);
			// The effect halves its input; the instrument plays 0.01 (bus + 1).
			const float left = fx ? 0.5f * in[2 * bus][10] : 0.01f * static_cast<float> (bus + 1);
			// For the effect, bus 3 reads input channels 6 and 7, filled with 0.14 and 0.16, and
			// must write 0.07 and 0.08 to the same output channels.
			const float right = fx ? 0.5f * in[2 * bus + 1][10] : left + 0.001f;
			EXPECT_FLOAT_EQ (out[2 * bus][10], left);
			EXPECT_FLOAT_EQ (out[2 * bus + 1][10], right);
		}
		plugin.component ()->setActive (false);
	}
}

// Without outputs there is nothing to render, but the change must still be scheduled and the 64
// samples counted. The one render comes from the second block and stands at 64.
TEST_F (BridgeTest, BlockWithoutOutputBusesStillSchedulesAndAdvances)
{
	host::Plugin& plugin = make ("Ostrel");
	auto unit = activate (plugin, 48000, 64);
	host::ProcessBuffers buffers (plugin.component (), 64);
	ProcessData& data = buffers.data (64);
	data.numOutputs = 0;
	data.outputs = nullptr;
	buffers.inputChanges ().add (2, 5, 0.5);
	plugin.processor ()->process (data);
	buffers.advance ();
	plugin.processor ()->process (buffers.data (64));
	EXPECT_EQ (unit->parameters.size (), 1u);
	const auto renders = unit->renders.all ();
	ASSERT_EQ (renders.size (), 1u);
	EXPECT_EQ (renders[0].sampleTime, 64.0);
}

TEST_F (BridgeTest, ProcessAllocatesNothing)
{
	for (const char* cls : testing_support::kClassNames)
	{
		SCOPED_TRACE (cls);
		host::Plugin& plugin = make (cls);
		auto unit = activate (plugin, 48000, 256);
		ASSERT_TRUE (unit);
		unit->script.askHost = true;
		// Gives the way from the unit back to the host work too: a note, a controller, channel
		// pressure and SysEx, each kind with its own conversion.
		unit->script.midiOut = {{3, {0x90, 60, 100}}, {5, {0xB0, 7, 1}}, {6, {0xD0, 0x40}}, {7, {0xF0, 0x7D, 0x01, 0xF7}}};
		unit->script.instrumentPulls = true;
		host::ProcessBuffers buffers (plugin.component (), 256);
		size_t allocations = 0;
		// The first block is counted like the others, so memory set up lazily on first use fails
		// the test too.
		for (int block = 0; block < 4; ++block)
		{
			Event note {};
			for (int i = 0; i < 16; ++i)
				buffers.inputEvents ().addEvent (host::noteOnEvent (note, 0, static_cast<int16> (40 + i), 0.8f, -1, -1, 0, i));
			for (ParamID id : {1u, 2u, 1007u, 1128u, 1129u})
				buffers.inputChanges ().add (id, 7, 0.3);
			Event pressure {};
			Helpers::init (pressure, Event::kPolyPressureEvent, 0, 9);
			pressure.polyPressure = {0, 40, 0.5f, -1};
			buffers.inputEvents ().addEvent (pressure);
			Event sysEx {};
			Helpers::init (sysEx, Event::kDataEvent, 0, 10);
			sysEx.data = {static_cast<uint32> (sizeof kBareSysEx), DataEvent::kMidiSysEx, kBareSysEx};
			buffers.inputEvents ().addEvent (sysEx);
			// Filling the events and fetching the block's data stay outside the counter, as the
			// host side may allocate. The inner scope limits the count to `process`.
			ProcessData& data = buffers.data (256);
			{
				AllocationCounter counter;
				plugin.processor ()->process (data);
				allocations += counter.count ();
			}
			buffers.advance ();
		}
		EXPECT_EQ (allocations, 0u);
		// Guards against a hollow pass: if no input had reached the unit, there would have been
		// little to allocate for.
		EXPECT_GT (unit->midi.size (), 0u);
		plugin.component ()->setActive (false);
	}
}

TEST_F (BridgeTest, TheUnitHearsOfTheBypassOnceItIsWhole)
{
	// Set on the controller or in a block: the unit is told to bypass itself
	// once the output is all bypass, and told again as soon as the host
	// wants it back; the crossfades allocate nothing.
	constexpr ParamID kBypass = tavok::kBypassParameterId;
	host::Plugin& plugin = make ("Ostrel FX");
	auto unit = activate (plugin, 48000, 256);
	ASSERT_TRUE (unit);
	host::ProcessBuffers buffers (plugin.component (), 256);
	// The first change goes through the controller, the later one through a block's parameter
	// changes, so both routes are covered.
	ASSERT_EQ (plugin.controller ()->setParamNormalized (kBypass, 1.0), kResultOk);
	size_t allocations = 0;
	auto block = [&] {
		AllocationCounter counter;
		plugin.processor ()->process (buffers.data (256));
		allocations += counter.count ();
		buffers.advance ();
	};
	// The main queue tells the unit (a source the audio thread merges).
	auto told = [&] (bool bypassed, int looks = 200) {
		// Polls every 5 ms, for up to one second by default. Waiting for something that must not
		// happen uses up all its looks, so that call asks for 20, about 100 ms.
		for (int i = 0; i < looks && unit->shouldBypassEffect () != bypassed; ++i)
			std::this_thread::sleep_for (std::chrono::milliseconds (5));
		return unit->shouldBypassEffect () == bypassed;
	};
	// A block of 256 samples at 48 kHz lasts 5.3 ms. After one, the 10 ms fade is still under way;
	// after two, 10.7 ms have passed and the output is all bypass.
	block ();
	EXPECT_FALSE (told (true, 20)) << "still fading";
	block ();
	EXPECT_TRUE (told (true)) << "all bypass after 10 ms";
	// The way back differs: the unit is told after a single block, without waiting for the fade,
	// because it has to be working while it is faded in again.
	buffers.inputChanges ().add (kBypass, 0, 0.0);
	block ();
	EXPECT_TRUE (told (false)) << "wanted back";
	if (AllocationCounter::available ())
		EXPECT_EQ (allocations, 0u);
	plugin.component ()->setActive (false);
}

namespace {

// `value` is normalized from 0 to 1. For tuning 0.5 is the centre and the range is 240 semitones,
// so 0.55 means 12 semitones up.
Event noteExpression (NoteExpressionTypeID type, int32 noteId, double value, int32 offset)
{
	Event e {};
	Helpers::init (e, Event::kNoteExpressionValueEvent, 0, offset);
	e.noteExpressionValue = {type, noteId, value};
	return e;
}

} // namespace

TEST_F (BridgeTest, AUnitThatDeclaresMPEGetsEachNoteOnAMemberChannel)
{
	// The host asks for note expressions before the unit has come, and is
	// told when its answer changes. The unit's zone is configured in the
	// first block; each host note then has a member channel of its own, with
	// its tuning as the channel's pitch bend and its expressions as that
	// channel's messages. Notes on other channels pass as they are.
	testing_support::ScriptedRack::instance ().mpe = true;
	testing_support::ScriptedRack::instance ().setDelivery (testing_support::ScriptedRack::Delivery::held);
	host::Plugin& plugin = make ("Ostrel");
	// Reference counted and created with one reference, which the test holds until the `release`
	// at its end.
	auto* handler = new host::ComponentHandler;
	plugin.controller ()->setComponentHandler (handler);
	FUnknownPtr<INoteExpressionController> expressions (plugin.controller ());
	FUnknownPtr<INoteExpressionPhysicalUIMapping> physical (plugin.controller ());
	ASSERT_TRUE (expressions && physical);
	EXPECT_EQ (expressions->getNoteExpressionCount (0, 0), 0) << "no unit yet";
	testing_support::ScriptedRack::instance ().release ();
	// The unit is let go before activation, so it is there for the first block; the calls above
	// have already been answered without it.
	auto unit = activate (plugin, 48000, 256);
	ASSERT_TRUE (unit);
	callThatMayCallBack (plugin);
	// Counts just those restarts whose flags include the note expressions, as the unit's arrival
	// may cause others.
	size_t restarts = 0;
	for (const host::Edit& edit : handler->edits ())
		restarts += edit.kind == host::Edit::restart && (int32 (edit.value) & kNoteExpressionChanged) ? 1 : 0;
	EXPECT_EQ (restarts, 1u) << "told once the unit came";
	ASSERT_EQ (expressions->getNoteExpressionCount (0, 0), 6);
	EXPECT_EQ (expressions->getNoteExpressionCount (0, 1), 0) << "the master channel only";
	NoteExpressionTypeInfo info {};
	ASSERT_EQ (expressions->getNoteExpressionInfo (0, 0, 0, info), kResultOk);
	EXPECT_EQ (info.typeId, kTuningTypeID);
	EXPECT_EQ (info.flags & NoteExpressionTypeInfo::kIsBipolar, NoteExpressionTypeInfo::kIsBipolar);
	// Six types have the indices 0 to 5, so 6 is the first one refused.
	EXPECT_EQ (expressions->getNoteExpressionInfo (0, 0, 6, info), kInvalidArgument);
	String128 text {};
	ASSERT_EQ (expressions->getNoteExpressionStringByValue (0, 0, kTuningTypeID, 0.55, text), kResultOk);
	EXPECT_EQ (host::toUTF8 (text), "12.00");
	// The host fills in the movement and the plug-in the expression type. The zeros are
	// placeholders that the call has to overwrite.
	PhysicalUIMap map[3] = {{kPUIXMovement, 0}, {kPUIYMovement, 0}, {kPUIPressure, 0}};
	PhysicalUIMapList list {3, map};
	ASSERT_EQ (physical->getPhysicalUIMapping (0, 0, list), kResultTrue);
	EXPECT_EQ (map[0].noteExpressionTypeID, kTuningTypeID);
	EXPECT_EQ (map[1].noteExpressionTypeID, kBrightnessTypeID);
	EXPECT_EQ (map[2].noteExpressionTypeID, tavok::kPressureTypeID);

	host::ProcessBuffers buffers (plugin.component (), 256);
	size_t allocations = 0;
	// Clears the unit's record first, so the result holds the messages of this block alone. They
	// are collected after the counter has gone, because building the vectors allocates.
	auto block = [&] (const std::vector<Event>& events) {
		unit->midi.clear ();
		for (Event e : events)
			buffers.inputEvents ().addEvent (e);
		ProcessData& data = buffers.data (256);
		{
			AllocationCounter counter;
			plugin.processor ()->process (data);
			allocations += counter.count ();
		}
		buffers.advance ();
		std::vector<std::vector<uint8_t>> sent;
		for (const ScheduledMIDI& m : unit->midi.all ())
			sent.push_back (bytesOf (m));
		return sent;
	};
	using Bytes = std::vector<std::vector<uint8_t>>;
	auto on = [] (int16 channel, int16 pitch, int32 noteId, float tuningCents, int32 offset) {
		Event e {};
		host::noteOnEvent (e, channel, pitch, 1.0f, -1, noteId, 0, offset);
		e.noteOn.tuning = tuningCents;
		return e;
	};
	auto off = [] (int16 pitch, int32 noteId, int32 offset) {
		Event e {};
		return host::noteOffEvent (e, 0, pitch, 0.f, noteId, 0, offset);
	};
	const Bytes first = block ({on (0, 60, 1, 50.f, 4)});
	// Six messages for the master channel, six for each of the 15 member channels, then the note's
	// pitch bend and note-on: 98. The bend goes before the note-on so that the note starts in
	// tune.
	ASSERT_EQ (first.size (), 6u + 15 * 6 + 2) << "the zone's configuration, then the note";
	EXPECT_EQ (Bytes (first.begin (), first.begin () + 3), (Bytes {{0xB0, 101, 0}, {0xB0, 100, 6}, {0xB0, 6, 15}})) << "RPN 6: 15 members";
	EXPECT_EQ (Bytes (first.begin () + 6, first.begin () + 9), (Bytes {{0xB1, 101, 0}, {0xB1, 100, 0}, {0xB1, 6, 48}})) << "+-48 semitones";
	// Half a semitone up: 8192 + 0.5 / 48 * 8192 = 8277.
	EXPECT_EQ (Bytes (first.end () - 2, first.end ()), (Bytes {{0xE1, 8277 & 0x7F, 8277 >> 7}, {0x91, 60, 127}}));

	Event pressure {};
	Helpers::init (pressure, Event::kPolyPressureEvent, 0, 9);
	pressure.polyPressure = {0, 60, 1.0f, 1};
	// The tuning expression adds to the note's own 50 cents and does not replace them, hence 12.5
	// semitones. Values round here, 0.5 giving 64. Polyphonic pressure turns into channel
	// pressure, since the note has the channel to itself. Eight events give seven messages, as
	// note 99 does not exist.
	const Bytes expressed = block ({noteExpression (kTuningTypeID, 1, 0.55, 1), noteExpression (kBrightnessTypeID, 1, 1.0, 2),
	                                noteExpression (tavok::kPressureTypeID, 1, 0.5, 3), noteExpression (kVolumeTypeID, 1, 0.0, 4),
	                                noteExpression (kPanTypeID, 1, 1.0, 5), noteExpression (kExpressionTypeID, 1, 0.5, 6),
	                                noteExpression (kBrightnessTypeID, 99, 1.0, 7), pressure});
	// 12.5 semitones up: 8192 + 12.5 / 48 * 8192 = 10325.
	EXPECT_EQ (expressed, (Bytes {{0xE1, 10325 & 0x7F, 10325 >> 7}, {0xB1, 74, 127}, {0xD1, 64}, {0xB1, 7, 0}, {0xB1, 10, 127},
	                              {0xB1, 11, 64}, {0xD1, 127}}))
	    << "an unknown note's expression is dropped";

	// Channels 2 to 16 in turn; the 17th note takes the oldest note's channel.
	std::vector<Event> notes;
	// Note 1 still holds the first member channel, so 14 of these 15 notes find a free one.
	for (int16 i = 1; i < 16; ++i)
		notes.push_back (on (0, static_cast<int16> (60 + i), 1 + i, 0.f, i));
	const Bytes many = block (notes);
	// The 14 notes with a free channel send a bend and a note-on each. The last, pitch 75, first
	// has to end note 1, which makes three messages.
	ASSERT_EQ (many.size (), 2u * 14 + 3);
	for (int i = 0; i < 14; ++i)
		EXPECT_EQ (many[2 * i + 1][0], 0x92 + i) << "note " << i + 2 << ", centred first: " << int (many[2 * i][2]);
	EXPECT_EQ (many[28], (std::vector<uint8_t> {0x81, 60, 0})) << "the oldest note ends";
	EXPECT_EQ (many[29], (std::vector<uint8_t> {0xE1, 0, 64})) << "centred: the channel never starts bent";
	EXPECT_EQ (many[30], (std::vector<uint8_t> {0x91, 75, 127}));
	// Released, then a new note: the channel released longest ago.
	const Bytes released = block ({off (63, 4, 1), off (62, 3, 2), on (0, 40, 50, 0.f, 3)});
	// Note 4 sits on status channel 4 and note 3 on channel 3. Note 4 is released first, at offset
	// 1, so the new note goes to channel 4 although channel 3 is free as well and lower.
	EXPECT_EQ (released, (Bytes {{0x84, 63, 0}, {0x83, 62, 0}, {0xE4, 0, 64}, {0x94, 40, 127}}));
	// A host doing MPE itself: notes on other channels as they are.
	EXPECT_EQ (block ({on (3, 64, -1, 0.f, 0)}), (Bytes {{0x93, 64, 127}}));
	if (AllocationCounter::available ())
		EXPECT_EQ (allocations, 0u) << "nothing allocated on the audio thread";
	plugin.component ()->setActive (false);
	// The controller gives up the handler before the test drops its own reference.
	plugin.controller ()->setComponentHandler (nullptr);
	handler->release ();
}

// The opposite of the test above: the expression names a note that is sounding, yet nothing is
// sent for it, and the note gets neither a member channel nor a pitch bend.
TEST_F (BridgeTest, AUnitWithoutMPEGetsNoNoteExpressions)
{
	host::Plugin& plugin = make ("Ostrel");
	auto unit = activate (plugin, 48000, 64);
	ASSERT_TRUE (unit);
	FUnknownPtr<INoteExpressionController> expressions (plugin.controller ());
	ASSERT_TRUE (expressions);
	EXPECT_EQ (expressions->getNoteExpressionCount (0, 0), 0);
	host::ProcessBuffers buffers (plugin.component (), 64);
	Event e {};
	buffers.inputEvents ().addEvent (host::noteOnEvent (e, 0, 60, 1.0f, -1, 1, 0, 0));
	Event brighter = noteExpression (kBrightnessTypeID, 1, 1.0, 1);
	buffers.inputEvents ().addEvent (brighter);
	plugin.processor ()->process (buffers.data (64));
	const auto midi = unit->midi.all ();
	ASSERT_EQ (midi.size (), 1u) << "the note alone, on its own channel";
	EXPECT_EQ (bytesOf (midi[0]), (std::vector<uint8_t> {0x90, 60, 127}));
	plugin.component ()->setActive (false);
}
