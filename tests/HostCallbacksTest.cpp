// What the rack learns of the host while it renders, and where its MIDI goes.
#include "support/BridgeFixture.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <cmath>
#include <functional>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testing_support::BridgeTest;

TEST_F (BridgeTest, TransportAndMusicalContext)
{
	host::Plugin& plugin = make ("Ostrel");
	auto unit = activate (plugin, 48000, 64);
	ASSERT_TRUE (unit);
	unit->script.askHost = true;
	host::ProcessBuffers buffers (plugin.component (), 64);
	constexpr uint32 kAllValid = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid | ProcessContext::kProjectTimeMusicValid |
	                             ProcessContext::kBarPositionValid | ProcessContext::kCycleValid | ProcessContext::kContTimeValid;
	using Answers = testing_support::ScriptedAudioUnit::HostAnswers;
	auto block = [&] (uint32 state, TSamples projectTime, double beat, const std::function<void ()>& leave = {}) -> Answers {
		ProcessData& data = buffers.data (64);
		ProcessContext& context = *data.processContext;
		context.state = state;
		context.sampleRate = 48000;
		context.continousTimeSamples = 96000;
		context.projectTimeSamples = projectTime;
		context.cycleStartMusic = 4.0;
		context.cycleEndMusic = 12.0;
		context.tempo = 120.0;
		context.timeSigNumerator = 6;
		context.timeSigDenominator = 8;
		context.projectTimeMusic = beat;
		context.barPositionMusic = 15.0;
		if (leave)
			leave ();
		plugin.processor ()->process (data);
		buffers.advance ();
		return unit->lastHostAnswers;
	};

	// The whole context where the host's bits say it has it.
	Answers answers = block (ProcessContext::kPlaying | ProcessContext::kCycleActive | kAllValid, 1000, 17.25);
	EXPECT_TRUE (answers.transportAnswered);
	EXPECT_EQ (answers.samplePosition, 96000.0);
	EXPECT_EQ (answers.cycleStart, 4.0);
	EXPECT_EQ (answers.cycleEnd, 12.0);
	EXPECT_TRUE (answers.contextAnswered);
	EXPECT_EQ (answers.tempo, 120.0);
	EXPECT_EQ (answers.numerator, 6.0);
	EXPECT_EQ (answers.denominator, 8);
	EXPECT_EQ (answers.beat, 17.25);
	EXPECT_EQ (answers.offsetToNextBeat, 18000) << "three quarters of a beat at 120 BPM and 48 kHz";
	EXPECT_EQ (answers.downbeat, 15.0);

	// A value the host marks invalid is never passed on as it stands: it is
	// made from the last block that had it, and the answer is still yes (a
	// unit that hears no drops the tempo with the missing downbeat).
	struct Missing { const char* what; uint32 cleared; double beat, downbeat, position, tempo; };
	for (const Missing& m : {Missing {"tempo", ProcessContext::kTempoValid, 20.5, 15.0, 96000, 120},
	                         Missing {"time signature", ProcessContext::kTimeSigValid, 20.5, 15.0, 96000, 120},
	                         // The last valid beat, 17.25 at sample 1000, moved on by half a second at 120 BPM.
	                         Missing {"beat", ProcessContext::kProjectTimeMusicValid, 18.25, 15.0, 96000, 120},
	                         // The beat's bar: bars of 6/8 are three quarters long.
	                         Missing {"bar", ProcessContext::kBarPositionValid, 20.5, 18.0, 96000, 120},
	                         Missing {"continuous time", ProcessContext::kContTimeValid, 20.5, 15.0, 1000 + 24000, 120}})
	{
		SCOPED_TRACE (m.what);
		unit->lastHostAnswers = Answers {};
		ProcessContext& context = *buffers.data (64).processContext;
		answers = block ((ProcessContext::kPlaying | kAllValid) & ~m.cleared, 1000 + 24000, 20.5, [&] {
			// What a host leaves in a field it marks invalid.
			context.tempo = (m.cleared & ProcessContext::kTempoValid) ? 0.0 : 120.0;
			context.timeSigNumerator = (m.cleared & ProcessContext::kTimeSigValid) ? 0 : 6;
			context.projectTimeMusic = (m.cleared & ProcessContext::kProjectTimeMusicValid) ? -3.0 : 20.5;
			context.barPositionMusic = (m.cleared & ProcessContext::kBarPositionValid) ? -77.0 : 15.0;
		});
		EXPECT_TRUE (answers.transportAnswered);
		EXPECT_TRUE (answers.contextAnswered);
		EXPECT_EQ (answers.tempo, m.tempo);
		EXPECT_EQ (answers.numerator, 6.0);
		EXPECT_EQ (answers.denominator, 8);
		EXPECT_DOUBLE_EQ (answers.beat, m.beat);
		EXPECT_DOUBLE_EQ (answers.downbeat, m.downbeat);
		EXPECT_EQ (answers.samplePosition, m.position);
		EXPECT_EQ (answers.offsetToNextBeat, std::lround ((std::ceil (m.beat) - m.beat) * 24000));
		// The next block has it all again.
		block (ProcessContext::kPlaying | kAllValid, 1000, 17.25);
	}
	// The last tempo the host gave, not the default.
	ProcessContext& context = *buffers.data (64).processContext;
	block (ProcessContext::kPlaying | kAllValid, 1000, 17.25, [&] { context.tempo = 90.0; });
	answers = block ((ProcessContext::kPlaying | kAllValid) & ~ProcessContext::kTempoValid, 1064, 17.25);
	EXPECT_EQ (answers.tempo, 90.0);
	unit->lastHostAnswers = Answers {};
	answers = block (ProcessContext::kPlaying | ProcessContext::kCycleActive | (kAllValid & ~ProcessContext::kCycleValid), 0, 1.0);
	EXPECT_EQ (answers.cycleStart, 0.0) << "no cycle ends without the host's";
	EXPECT_EQ (answers.offsetToNextBeat, 0) << "on a beat";

	// The transport's changes: reported once, at the first question after them.
	struct Step { const char* what; uint32 state; TSamples at; bool changed; };
	const uint32 playing = ProcessContext::kPlaying | kAllValid;
	const Step steps[] {
	    {"stopped", kAllValid, 5000, true},
	    {"still stopped", kAllValid, 5000, false},
	    {"started", playing, 5000, true},
	    {"playing on", playing, 5064, false},
	    {"playing on", playing, 5128, false},
	    {"looped back", playing | ProcessContext::kCycleActive, 1000, true},
	    {"playing on", playing | ProcessContext::kCycleActive, 1064, false},
	    {"jumped", playing, 90000, true},
	    {"stopped", kAllValid, 90064, true},
	    {"moved while stopped", kAllValid, 200, true},
	};
	for (const Step& step : steps)
	{
		SCOPED_TRACE (step.what);
		answers = block (step.state, step.at, 1.0);
		EXPECT_EQ ((answers.flags & platform::AUHostTransportStateChanged) != 0, step.changed);
	}

	// No context for the block: nothing written, false.
	unit->lastHostAnswers = Answers {};
	ProcessData& data = buffers.data (64);
	data.processContext = nullptr;
	plugin.processor ()->process (data);
	answers = unit->lastHostAnswers;
	EXPECT_FALSE (answers.transportAnswered);
	EXPECT_EQ (answers.flags, 0u);
	EXPECT_EQ (answers.samplePosition, -1.0);
	EXPECT_FALSE (answers.contextAnswered);
	EXPECT_EQ (answers.tempo, -1.0);
	EXPECT_EQ (answers.denominator, -1);
}

TEST_F (BridgeTest, MIDIFromTheRackBecomesOutputEvents)
{
	host::Plugin& plugin = make ("Ostrel");
	auto unit = activate (plugin, 48000, 64);
	ASSERT_TRUE (unit);
	host::ProcessBuffers buffers (plugin.component (), 64);
	// Move the unit's time line off zero, so offsets are relative to the block.
	plugin.processor ()->process (buffers.data (64));
	buffers.advance ();

	unit->script.midiOut = {
	    {10, {0x93, 0x40, 0x64}},
	    {11, {0x90, 0x3C, 0x00}},
	    {12, {0x81, 0x3C, 0x40}},
	    {13, {0xB1, 0x07, 0x64}},
	    {14, {0xE0, 0x00, 0x40}},
	    {15, {0xA2, 0x3C, 0x50}},
	    {16, {0xC0, 0x05}},
	    {17, {0xD0, 0x40}},
	    {18, {0xF8}},              // clock: VST 3 has no event for it, dropped
	    {18, {0xF2, 0x10, 0x20}},  // song position: likewise
	    {18, {0x40, 0x40}},        // running status: likewise
	    {19, {0x90, 0x3C}},        // shorter than a note needs: dropped
	    {20, {0x90, 0xBC, 0x40}},  // a status byte where data belongs: dropped
	    {21, {0xF0, 0x7D, 0x01, 0xF7}},
	    {22, std::vector<uint8_t> (70000, 0x7D)}, // SysEx longer than the block's room: dropped
	    {-5, {0x90, 0x30, 0x40}},  // before the block: offset 0
	    {64, {0x80, 0x30, 0x40}},  // at its end: the last sample
	    {1000000000000LL, {0x80, 0x31, 0x40}},
	};
	unit->script.midiOut[14].second.front () = 0xF0;
	unit->script.midiOut[14].second.back () = 0xF7;
	plugin.processor ()->process (buffers.data (64));
	host::EventList& out = buffers.outputEvents ();
	ASSERT_EQ (out.getEventCount (), 12);

	const Event& on = out.at (0);
	EXPECT_EQ (on.type, Event::kNoteOnEvent);
	EXPECT_EQ (on.sampleOffset, 10);
	EXPECT_EQ (on.busIndex, 0);
	EXPECT_EQ (on.flags, 0);
	EXPECT_EQ (on.ppqPosition, 0.0);
	EXPECT_EQ (on.noteOn.channel, 3);
	EXPECT_EQ (on.noteOn.pitch, 64);
	EXPECT_FLOAT_EQ (on.noteOn.velocity, static_cast<float> (100 / 127.0));
	EXPECT_EQ (on.noteOn.noteId, -1);
	EXPECT_EQ (on.noteOn.tuning, 0.f);
	EXPECT_EQ (on.noteOn.length, 0);

	EXPECT_EQ (out.at (1).type, Event::kNoteOnEvent) << "velocity 0 stays a note on";
	EXPECT_EQ (out.at (1).noteOn.velocity, 0.f);

	const Event& off = out.at (2);
	EXPECT_EQ (off.type, Event::kNoteOffEvent);
	EXPECT_EQ (off.noteOff.channel, 1);
	EXPECT_EQ (off.noteOff.pitch, 60);
	EXPECT_FLOAT_EQ (off.noteOff.velocity, static_cast<float> (64 / 127.0));
	EXPECT_EQ (off.noteOff.noteId, -1);

	struct CC { uint8 number; int8 channel; int8 value; int8 value2; };
	const CC expected[] = {{7, 1, 100, 0}, {kPitchBend, 0, 0, 64}, {kCtrlPolyPressure, 2, 60, 80},
	                       {kCtrlProgramChange, 0, 5, 0}, {kAfterTouch, 0, 64, 0}};
	for (int i = 0; i < 5; ++i)
	{
		const Event& e = out.at (3 + i);
		EXPECT_EQ (e.type, Event::kLegacyMIDICCOutEvent);
		EXPECT_EQ (e.sampleOffset, 13 + i);
		EXPECT_EQ (e.midiCCOut.controlNumber, expected[i].number);
		EXPECT_EQ (e.midiCCOut.channel, expected[i].channel);
		EXPECT_EQ (e.midiCCOut.value, expected[i].value);
		EXPECT_EQ (e.midiCCOut.value2, expected[i].value2);
	}
	const Event& sysEx = out.at (8);
	EXPECT_EQ (sysEx.type, Event::kDataEvent);
	EXPECT_EQ (sysEx.sampleOffset, 21);
	EXPECT_EQ (sysEx.data.type, static_cast<uint32> (DataEvent::kMidiSysEx));
	ASSERT_EQ (sysEx.data.size, 4u);
	EXPECT_EQ (std::vector<uint8_t> (sysEx.data.bytes, sysEx.data.bytes + 4), (std::vector<uint8_t> {0xF0, 0x7D, 0x01, 0xF7}))
	    << "the bytes the host reads until the block ends";
	EXPECT_EQ (out.at (9).sampleOffset, 0) << "before the block";
	EXPECT_EQ (out.at (10).sampleOffset, 63) << "at the block's end";
	EXPECT_EQ (out.at (11).sampleOffset, 63) << "far beyond";
	// What VST 3 has no event for (and the short and broken), and what did not fit, is said at the next control call.
	callThatMayCallBack (plugin);
	EXPECT_EQ (log.count ("dropped 5 MIDI messages from the rack that VST 3 has no event for"), 1u);
	EXPECT_EQ (log.count ("dropped 1 SysEx messages that did not fit a block's 65536 bytes"), 1u);

	// No output list for the block: nothing is added anywhere, nothing breaks.
	ProcessData& data = buffers.data (64);
	data.outputEvents = nullptr;
	EXPECT_EQ (plugin.processor ()->process (data), kResultOk);
}

TEST_F (BridgeTest, HostsThatFillOnlyWhatIsAskedForOrLessStillGiveTheTempo)
{
	// Cubase fills the process context only as the plug-in's requirements
	// ask; other hosts give no continuous time line, or nothing but the
	// project position (all VST 3 requires). Every block is answered, the
	// downbeat included, and a transport change is heard once.
	using Answers = testing_support::ScriptedAudioUnit::HostAnswers;
	host::Plugin& first = make ("Ostrel");
	FUnknownPtr<IProcessContextRequirements> requirements (first.processor ());
	ASSERT_TRUE (requirements);
	const uint32 asked = requirements->getProcessContextRequirements ();
	struct Need { uint32 need; uint32 valid; };
	uint32 filled = 0;
	for (const Need& n : {Need {IProcessContextRequirements::kNeedSystemTime, ProcessContext::kSystemTimeValid},
	                      Need {IProcessContextRequirements::kNeedContinousTimeSamples, ProcessContext::kContTimeValid},
	                      Need {IProcessContextRequirements::kNeedProjectTimeMusic, ProcessContext::kProjectTimeMusicValid},
	                      Need {IProcessContextRequirements::kNeedBarPositionMusic, ProcessContext::kBarPositionValid},
	                      Need {IProcessContextRequirements::kNeedCycleMusic, ProcessContext::kCycleValid},
	                      Need {IProcessContextRequirements::kNeedTempo, ProcessContext::kTempoValid},
	                      Need {IProcessContextRequirements::kNeedTimeSignature, ProcessContext::kTimeSigValid}})
		if (asked & n.need)
			filled |= n.valid;
	EXPECT_TRUE (filled & ProcessContext::kBarPositionValid) << "the downbeat is asked for";
	struct Host { const char* what; uint32 valid; double beat, downbeat, tempo, numerator; };
	for (const Host& h : {Host {"fills what is asked for", filled, 9.5, 8.0, 100, 3},
	                      Host {"no continuous time line", filled & ~ProcessContext::kContTimeValid, 9.5, 8.0, 100, 3},
	                      // 24000 samples at the default 120 BPM and 48 kHz are a beat; bars of 4/4.
	                      Host {"the project position alone", 0, 1.0, 0.0, 120, 4}})
	{
		SCOPED_TRACE (h.what);
		host::Plugin& instance = make ("Ostrel");
		auto unit = activate (instance, 48000, 64);
		ASSERT_TRUE (unit);
		unit->script.askHost = true;
		host::ProcessBuffers buffers (instance.component (), 64);
		for (int i = 0; i < 6; ++i)
		{
			SCOPED_TRACE (i);
			ProcessData& data = buffers.data (64);
			ProcessContext& context = *data.processContext;
			context = ProcessContext {};
			context.state = h.valid | ProcessContext::kPlaying;
			context.sampleRate = 48000;
			context.projectTimeSamples = 24000 + 64 * i;
			context.continousTimeSamples = 24000 + 64 * i;
			context.tempo = 100;
			context.timeSigNumerator = 3;
			context.timeSigDenominator = 4;
			context.projectTimeMusic = 9.5;
			context.barPositionMusic = 8.0;
			instance.processor ()->process (data);
			buffers.advance ();
			const Answers answers = unit->lastHostAnswers;
			EXPECT_TRUE (answers.transportAnswered);
			EXPECT_TRUE (answers.contextAnswered);
			EXPECT_EQ ((answers.flags & platform::AUHostTransportStateChanged) != 0, i == 0) << "the start, heard once";
			EXPECT_EQ (answers.samplePosition, double (24000 + 64 * i));
			EXPECT_EQ (answers.tempo, h.tempo);
			EXPECT_EQ (answers.numerator, h.numerator);
			if (i == 0)
			{
				EXPECT_DOUBLE_EQ (answers.beat, h.beat);
				EXPECT_DOUBLE_EQ (answers.downbeat, h.downbeat);
			}
		}
		instance.component ()->setActive (false);
	}
}

