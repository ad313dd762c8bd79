// What the rack learns of the host while it renders, and where its MIDI goes.
#include "support/BridgeFixture.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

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
	auto block = [&] (uint32 state, TSamples projectTime, double beat) -> Answers {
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

	// Values the host marks invalid are not passed as valid: not written, and no answer.
	struct Missing { const char* what; uint32 cleared; bool transport; };
	for (const Missing& m : {Missing {"tempo", ProcessContext::kTempoValid, true},
	                         Missing {"time signature", ProcessContext::kTimeSigValid, true},
	                         Missing {"beat", ProcessContext::kProjectTimeMusicValid, true},
	                         Missing {"bar", ProcessContext::kBarPositionValid, true},
	                         Missing {"continuous time", ProcessContext::kContTimeValid, false}})
	{
		SCOPED_TRACE (m.what);
		unit->lastHostAnswers = Answers {};
		answers = block ((ProcessContext::kPlaying | kAllValid) & ~m.cleared, 1000 + 64 * 2, 17.25);
		EXPECT_EQ (answers.transportAnswered, m.transport);
		EXPECT_EQ (answers.contextAnswered, !m.transport);
		if (m.cleared == ProcessContext::kTempoValid)
			EXPECT_EQ (answers.tempo, -1.0);
		if (m.cleared == ProcessContext::kBarPositionValid)
			EXPECT_EQ (answers.downbeat, -77.0);
		if (m.cleared == ProcessContext::kProjectTimeMusicValid)
			EXPECT_EQ (answers.offsetToNextBeat, -77);
	}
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
	    {16, {0xC0, 0x05}},        // program change: dropped
	    {17, {0xD0, 0x40}},        // channel pressure: dropped
	    {18, {0xF8}},              // clock: dropped
	    {19, {0x90, 0x3C}},        // shorter than a note needs: dropped
	    {20, {0x90, 0xBC, 0x40}},  // a status byte where data belongs: dropped
	    {-5, {0x90, 0x30, 0x40}},  // before the block: offset 0
	    {64, {0x80, 0x30, 0x40}},  // at its end: the last sample
	    {1000000000000LL, {0x80, 0x31, 0x40}},
	};
	plugin.processor ()->process (buffers.data (64));
	host::EventList& out = buffers.outputEvents ();
	ASSERT_EQ (out.getEventCount (), 9);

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
	const CC expected[] = {{7, 1, 100, 0}, {kPitchBend, 0, 0, 64}, {kCtrlPolyPressure, 2, 60, 80}};
	for (int i = 0; i < 3; ++i)
	{
		const Event& e = out.at (3 + i);
		EXPECT_EQ (e.type, Event::kLegacyMIDICCOutEvent);
		EXPECT_EQ (e.sampleOffset, 13 + i);
		EXPECT_EQ (e.midiCCOut.controlNumber, expected[i].number);
		EXPECT_EQ (e.midiCCOut.channel, expected[i].channel);
		EXPECT_EQ (e.midiCCOut.value, expected[i].value);
		EXPECT_EQ (e.midiCCOut.value2, expected[i].value2);
	}
	EXPECT_EQ (out.at (6).sampleOffset, 0) << "before the block";
	EXPECT_EQ (out.at (7).sampleOffset, 63) << "at the block's end";
	EXPECT_EQ (out.at (8).sampleOffset, 63) << "far beyond";

	// No output list for the block: nothing is added anywhere, nothing breaks.
	ProcessData& data = buffers.data (64);
	data.outputEvents = nullptr;
	EXPECT_EQ (plugin.processor ()->process (data), kResultOk);
}
