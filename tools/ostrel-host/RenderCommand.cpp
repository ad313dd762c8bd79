// ostrel-host render: plays MIDI (or the built-in demo) through a class of
// the module, and an audio file through the effect classes, into WAV files.
#include "ostrel-host/Audio.h"
#include "ostrel-host/Commands.h"
#include "ostrel-host/Files.h"
#include "ostrel-host/Outputs.h"
#include "ostrel-host/Plot.h"
#include "ostrel-host/RackArrival.h"
#include "ostrel-host/Song.h"

#include "host/MemoryStream.h"
#include "host/Module.h"
#include "host/Notes.h"
#include "host/Plugin.h"
#include "host/ProcessBuffers.h"


#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "public.sdk/source/vst/vsteventshelper.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace tool {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

struct RenderOptions
{
	std::string bundle = defaultBundlePath ();
	std::string className = "Ostrel";
	std::string midi;
	std::string input;
	std::string out = "ostrel-render.wav";
	std::string stateIn;
	std::string stateOut;
	std::string plot;
	int rate = 0; // 0: the input's rate, else 48000
	int block = 512;
	double tempo = 120;
	double tail = 2;
	std::vector<std::pair<ParamID, double>> parameters;
	bool quiet = false;
	bool verbose = false;
};

RenderOptions parseRenderOptions (const std::vector<std::string>& args)
{
	RenderOptions options;
	for (size_t i = 0; i < args.size (); ++i)
	{
		const std::string& arg = args[i];
		// Called only in the branch that matched, so a flag such as --quiet takes no value. It
		// captures i by reference, which lets optionValue work on the loop's own index.
		auto value = [&] () -> const std::string& { return optionValue (args, i); };
		if (arg == "--bundle") options.bundle = value ();
		else if (arg == "--class") options.className = value ();
		else if (arg == "--midi") options.midi = value ();
		else if (arg == "--input") options.input = value ();
		else if (arg == "--out") options.out = value ();
		else if (arg == "--state-in") options.stateIn = value ();
		else if (arg == "--state-out") options.stateOut = value ();
		else if (arg == "--plot")
		{
			options.plot = value ();
			if (!canPlot ())
				throw std::invalid_argument ("--plot needs cairo, which this build (macOS) does not have");
		}
		else if (arg == "--rate") options.rate = static_cast<int> (number (arg, value (), 8000, 384000));
		else if (arg == "--block") options.block = static_cast<int> (number (arg, value (), 1, 8192));
		else if (arg == "--tempo") options.tempo = number (arg, value (), 20, 999);
		else if (arg == "--tail") options.tail = number (arg, value (), 0, 60);
		else if (arg == "--quiet") options.quiet = true;
		else if (arg == "--verbose") options.verbose = true;
		else if (arg == "--param")
		{
			const std::string& setting = value ();
			const size_t equals = setting.find ('=');
			if (equals == std::string::npos)
				throw std::invalid_argument ("--param takes ID=PERCENT, not '" + setting + "'");
			// "7=25" sets parameter 7 to 0.25, as the plug-in interface takes values from 0 to 1.
			// The upper limit is the largest 32-bit ID, which a double holds exactly.
			const auto id = static_cast<ParamID> (number ("--param", setting.substr (0, equals), 0, 4294967295.0));
			options.parameters.push_back ({id, number ("--param", setting.substr (equals + 1), 0, 100) / 100.0});
		}
		else
			throw std::invalid_argument ("unknown option '" + arg + "'");
	}
	return options;
}

/** "out.wav" for one bus; "out-AudioOutput3.wav" for a bus of several. */
std::string busFileName (const std::string& out, const std::string& busName, bool several)
{
	if (!several)
		return out;
	// A dot counts as the start of an extension only after the last slash: "v1.2/out" has none, so
	// its bus file is "v1.2/out-NAME.wav" and the folder's name is left alone.
	const size_t dot = out.rfind ('.');
	const size_t slash = out.rfind ('/');
	const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
	return hasExtension ? out.substr (0, dot) + "-" + busName + out.substr (dot) : out + "-" + busName + ".wav";
}

// Gives the text that printEmitted shows after the time. Only the union member that matches the
// event's type is read; other types show just their number.
std::string describe (const Event& event)
{
	char text[96];
	switch (event.type)
	{
		case Event::kNoteOnEvent:
			std::snprintf (text, sizeof text, "note on  channel %d key %d velocity %.3f", event.noteOn.channel, event.noteOn.pitch,
			               event.noteOn.velocity);
			break;
		case Event::kNoteOffEvent:
			std::snprintf (text, sizeof text, "note off channel %d key %d", event.noteOff.channel, event.noteOff.pitch);
			break;
		case Event::kLegacyMIDICCOutEvent:
			std::snprintf (text, sizeof text, "control  channel %d number %d value %d %d", event.midiCCOut.channel,
			               event.midiCCOut.controlNumber, event.midiCCOut.value, event.midiCCOut.value2);
			break;
		default: std::snprintf (text, sizeof text, "event of type %d", event.type); break;
	}
	return text;
}

/** The MIDI the rack emitted: a count per kind, then the first few events, or all of them. */
void printEmitted (const std::vector<std::pair<double, Event>>& emitted, bool all)
{
	constexpr size_t kShown = 8;
	// The map keeps the kinds in alphabetical order, so the counts are printed in the same order
	// on every run.
	std::map<std::string, size_t> kinds;
	for (const auto& entry : emitted)
	{
		const Event& event = entry.second;
		kinds[event.type == Event::kNoteOnEvent ? "note on" : event.type == Event::kNoteOffEvent ? "note off"
		      : event.type == Event::kLegacyMIDICCOutEvent                     ? "control"
		                                                                        : "other"]++;
	}
	std::string counts;
	for (const auto& [kind, count] : kinds)
		counts += (counts.empty () ? "" : ", ") + std::to_string (count) + " " + kind;
	std::printf ("the rack emitted %zu MIDI events (%s)\n", emitted.size (), counts.c_str ());
	const size_t shown = all ? emitted.size () : std::min (kShown, emitted.size ());
	for (size_t i = 0; i < shown; ++i)
		std::printf ("emitted %9.4f s  %s\n", emitted[i].first, describe (emitted[i].second).c_str ());
	if (shown < emitted.size ())
		std::printf ("... and %zu more (all of them with --verbose)\n", emitted.size () - shown);
}

// Full scale, 1.0, is 0 dB and 0.5 is about -6 dB. Silence has no logarithm and gives minus
// infinity, which printf can show.
double decibels (double value)
{
	return value > 0 ? 20 * std::log10 (value) : -INFINITY;
}

} // namespace

// Renders offline in fixed blocks. Options, inputs and the plug-in are settled first, then the
// outputs are opened as temporaries, then each block gets its events, audio and transport before
// process() runs and its result is written and measured. A failure throws on the way, before the
// commit near the end, so no output takes its final name.
int renderCommand (const std::vector<std::string>& args)
{
	const RenderOptions options = parseRenderOptions (args);
	auto module = host::Module::load (options.bundle);
	const host::ClassRecord cls = module->findClass (options.className);
	// The class's sub categories decide: "Fx|Delay" makes an effect, "Instrument|Synth" does not.
	// An effect needs --input and gets no demo song.
	const bool effect = cls.subCategories.find ("Fx") != std::string::npos;

	Song song;
	if (!options.midi.empty ())
		song = loadMidiFile (options.midi);

	std::unique_ptr<AudioInput> input;
	if (!options.input.empty ())
		input = std::make_unique<AudioInput> (options.input);
	else if (effect)
		throw std::invalid_argument ("class '" + cls.name + "' is an effect: give it --input AUDIO");
	// The rate asked for wins, then the input's own, then 48000. As nothing here resamples, an
	// input at another rate than the one asked for is refused.
	int rate = options.rate ? options.rate : input ? input->sampleRate () : 48000;
	if (input && input->sampleRate () != rate)
		throw host::HostError ("'" + options.input + "' is at " + std::to_string (input->sampleRate ()) +
		                       " Hz, not the " + std::to_string (rate) + " Hz asked for: resample it first");

	// Declared before the plug-in so that it is there when the plug-in is created, and is
	// destroyed after it.
	RackArrival rack;
	host::Plugin plugin (*module, cls);
	plugin.initialize ();
	rack.watch (plugin);
	// The demo has a part for each output bus.
	if (options.midi.empty () && !effect)
		song = demoSong (static_cast<int> (plugin.buses (kAudio, kOutput).size ()));
	// --tempo counts only for a song that brings no tempo of its own. The map must have an entry
	// from here on, because its first one is read below for the transport.
	if (song.tempo.empty ())
		song.tempo.push_back ({0.0, options.tempo, 4, 4});
	// The state is restored before the parameters are set, so a --param given with --state-in
	// overrides the saved value.
	if (!options.stateIn.empty ())
		restoreStateFile (*plugin.component (), options.stateIn);
	// This tells the controller, and a refusal shows an unknown ID before any output is made. The
	// processor gets the same values with the first block.
	for (const auto& [id, value] : options.parameters)
		if (plugin.controller ()->setParamNormalized (id, value) != kResultOk)
			throw std::invalid_argument ("class '" + cls.name + "' has no parameter " + std::to_string (id));

	// VST 3 wants the set-up made while the component is inactive, so it comes before setActive.
	// The block size given here is the most frames a later process call may bring.
	ProcessSetup setup {kOffline, kSample32, options.block, static_cast<double> (rate)};
	if (plugin.processor ()->setupProcessing (setup) != kResultOk)
		throw host::HostError ("the plug-in refused a set-up of " + std::to_string (rate) + " Hz");
	if (plugin.component ()->setActive (true) != kResultOk)
		throw host::HostError ("the plug-in could not be activated");
	// A missing rack gives only a warning: the render goes on and writes its files after waiting
	// up to 15 seconds.
	if (!rack.wait (std::chrono::seconds (15)))
		std::fprintf (stderr, "ostrel-host: warning: no rack audio unit was found: the output will be silent\n");

	// The longer of song and input decides, plus the tail for notes that ring on. A 10 s song with
	// the default tail of 2 s at 48000 Hz makes 576000 frames.
	const double seconds = std::max (song.lengthSeconds, input ? input->seconds () : 0.0) + options.tail;
	const auto totalFrames = static_cast<int64> (std::ceil (seconds * rate));
	const TempoChange& first = song.tempo.front ();
	host::ProcessBuffers buffers (plugin.component (), options.block,
	                              host::Transport {double (rate), first.bpm, first.numerator, first.denominator, true});
	// Null when the component does not offer this interface; controllers, channel pressure and
	// pitch bend are then skipped below.
	FUnknownPtr<IMidiMapping> mapping (plugin.component ());

	// Every output is checked, and made as a temporary file, before anything
	// is rendered; they take their names only when all are complete.
	Outputs outputs;
	const auto buses = plugin.buses (kAudio, kOutput);
	std::vector<std::unique_ptr<WavWriter>> writers;
	for (const auto& bus : buses)
	{
		// The writer gets the temporary's path to write to and the final name to show.
		const std::string name = busFileName (options.out, bus.name, buses.size () > 1);
		writers.push_back (std::make_unique<WavWriter> (outputs.add (name), name, rate));
	}
	const std::string stateOut = options.stateOut.empty () ? std::string () : outputs.add (options.stateOut);
	const std::string plot = options.plot.empty () ? std::string () : outputs.add (options.plot);
	std::vector<double> peak (buses.size (), 0), sumSquares (buses.size (), 0);
	const size_t columns = 1200;
	// At least one frame per column. With 576000 frames each of the 1200 columns covers 480.
	const double framesPerColumn = std::max (1.0, double (totalFrames) / columns);
	std::vector<WaveformLane> lanes (buses.size ());
	for (size_t b = 0; b < buses.size (); ++b)
	{
		lanes[b].name = buses[b].name;
		// Starting from zero rather than from the first sample means each column's range includes
		// the middle line.
		lanes[b].low.assign (columns, 0.f);
		lanes[b].high.assign (columns, 0.f);
	}

	std::vector<std::pair<double, Event>> emitted;
	size_t nextEvent = 0;
	size_t eventsIn = 0;
	std::vector<float> inLeft (static_cast<size_t> (options.block)), inRight (static_cast<size_t> (options.block));
	// The bar is redrawn in place with carriage returns, which would only clutter a log file, so
	// it needs a terminal; renders of a second or less go without.
	const bool showProgress = !options.quiet && isatty (STDERR_FILENO) && seconds > 1.0;
	const auto started = std::chrono::steady_clock::now ();
	auto lastProgress = started;
	for (int64 position = 0; position < totalFrames; position += options.block)
	{
		// The last block is cut to what remains: 1000 frames in blocks of 512 end with one of 488.
		const auto frames = static_cast<int32> (std::min<int64> (options.block, totalFrames - position));
		const double t0 = double (position) / rate;
		const double t1 = double (position + frames) / rate;
		// The index only moves forward, so the song's events must be in time order. An event
		// exactly at t1 belongs to the next block, and those after the last frame are not played.
		for (; nextEvent < song.events.size () && song.events[nextEvent].seconds < t1; ++nextEvent)
		{
			const TimedMidi& midi = song.events[nextEvent];
			// Turns the event's time into a frame within this block: 0.01 s at 48000 Hz is frame
			// 480 of the first block. The clamp keeps rounding from giving an offset outside the
			// block.
			const auto offset = static_cast<int32> (std::clamp ((midi.seconds - t0) * rate, 0.0, double (frames - 1)));
			const uint8_t status = midi.bytes[0] & 0xF0;
			const auto channel = static_cast<int16> (midi.bytes[0] & 0x0F);
			Event event {};
			ParamID id = 0;
			// In MIDI a note-on with velocity 0 means note-off, so it falls through to the next
			// branch. Controllers, channel pressure and pitch bend reach a VST 3 plug-in as
			// parameter changes, through the parameter the mapping names. Bend joins two 7-bit
			// halves, low one first: bytes 0 and 64 give 8192 of 16383, about 0.5. Anything else,
			// or a controller without a parameter, is skipped and not counted.
			if (status == 0x90 && midi.bytes[2] > 0)
				buffers.inputEvents ().addEvent (host::noteOnEvent (event, channel, midi.bytes[1], midi.bytes[2] / 127.f, -1, -1, 0, offset));
			else if (status == 0x80 || status == 0x90)
				buffers.inputEvents ().addEvent (host::noteOffEvent (event, channel, midi.bytes[1], midi.bytes[2] / 127.f, -1, 0, offset));
			else if (status == 0xB0 && mapping && mapping->getMidiControllerAssignment (0, channel, midi.bytes[1], id) == kResultTrue)
				buffers.inputChanges ().add (id, offset, midi.bytes[2] / 127.0);
			else if (status == 0xD0 && mapping && mapping->getMidiControllerAssignment (0, channel, kAfterTouch, id) == kResultTrue)
				buffers.inputChanges ().add (id, offset, midi.bytes[1] / 127.0);
			else if (status == 0xE0 && mapping && mapping->getMidiControllerAssignment (0, channel, kPitchBend, id) == kResultTrue)
				buffers.inputChanges ().add (id, offset, ((midi.bytes[2] << 7) | midi.bytes[1]) / 16383.0);
			else
				continue;
			++eventsIn;
		}
		// A VST 3 processor takes parameter values from the block's input changes; setting them on
		// the controller above is not enough. Offset 0 makes them hold from the first frame.
		if (position == 0)
			for (const auto& [id, value] : options.parameters)
				buffers.inputChanges ().add (id, 0, value);
		if (input)
		{
			input->read (inLeft.data (), inRight.data (), frames);
			// Each input bus gets the same stereo signal, and must have two channels to take it.
			for (int32 bus = 0; bus < buffers.busCount (kInput); ++bus)
			{
				std::copy_n (inLeft.data (), frames, buffers.channel (kInput, bus, 0));
				std::copy_n (inRight.data (), frames, buffers.channel (kInput, bus, 1));
			}
		}
		ProcessData& data = buffers.data (frames);
		ProcessContext& context = buffers.context ();
		// One tempo and signature hold for the whole block, those at its start, so a change inside
		// a block is reported from the next one on.
		const TempoChange& tempo = song.tempoAt (t0);
		context.tempo = tempo.bpm;
		context.timeSigNumerator = tempo.numerator;
		context.timeSigDenominator = tempo.denominator;
		context.projectTimeMusic = song.beatsAt (t0);
		// VST 3 counts musical time in quarter notes, so a 6/8 bar is 3 long. At 7.5 quarters two
		// whole bars have passed and the bar position is 6.
		const double beatsPerBar = 4.0 * tempo.numerator / tempo.denominator;
		context.barPositionMusic = beatsPerBar * std::floor (context.projectTimeMusic / beatsPerBar);
		plugin.processor ()->process (data);

		for (size_t b = 0; b < buses.size (); ++b)
		{
			// Output buses are read as stereo: channels 0 and 1 must both exist.
			const float* left = buffers.channel (kOutput, static_cast<int32> (b), 0);
			const float* right = buffers.channel (kOutput, static_cast<int32> (b), 1);
			writers[b]->write (left, right, frames);
			for (int32 i = 0; i < frames; ++i)
			{
				const double l = left[i], r = right[i];
				peak[b] = std::max ({peak[b], std::abs (l), std::abs (r)});
				// The mean of both channels' squares, so the sum is later divided by the frame
				// count alone. A constant 0.5 on both sides adds 0.25 per frame and ends as an rms
				// of 0.5.
				sumSquares[b] += 0.5 * (l * l + r * r);
				// At 480 frames per column, frame 960 falls in column 2. The limit keeps rounding
				// at the end from reaching past the last column.
				const auto column = std::min (columns - 1, static_cast<size_t> (double (position + i) / framesPerColumn));
				lanes[b].low[column] = std::min (lanes[b].low[column], static_cast<float> (std::min (l, r)));
				lanes[b].high[column] = std::max (lanes[b].high[column], static_cast<float> (std::max (l, r)));
			}
		}
		// The offset counts from the start of the block, so the block's time is added to place the
		// event in the whole render.
		for (int32 i = 0; i < buffers.outputEvents ().getEventCount (); ++i)
			emitted.push_back ({t0 + double (buffers.outputEvents ().at (i).sampleOffset) / rate, buffers.outputEvents ().at (i)});
		buffers.advance ();

		const auto now = std::chrono::steady_clock::now ();
		// At most about ten redraws a second, so that printing does not slow a fast render.
		if (showProgress && now - lastProgress > std::chrono::milliseconds (100))
		{
			lastProgress = now;
			const double done = double (position + frames) / double (totalFrames);
			const int filled = static_cast<int> (done * 40);
			std::fprintf (stderr, "\r[%s%s] %3d%%", std::string (static_cast<size_t> (filled), '#').c_str (),
			              std::string (static_cast<size_t> (40 - filled), ' ').c_str (), static_cast<int> (done * 100));
		}
	}
	// Covers the block loop with its file writes, but not loading the module or waiting for the
	// rack, so the real-time factor speaks of rendering alone.
	const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now () - started).count ();
	// The bar takes 47 characters, so 50 spaces wipe it and the summary starts on a clean line.
	if (showProgress)
		std::fprintf (stderr, "\r%50s\r", "");
	plugin.component ()->setActive (false);

	for (auto& writer : writers)
		writer->finish ();
	if (!stateOut.empty ())
	{
		host::MemoryStream state;
		if (plugin.component ()->getState (&state) != kResultOk)
			throw host::HostError ("the plug-in could not save its state");
		std::ofstream out (stateOut, std::ios::binary);
		out.write (reinterpret_cast<const char*> (state.data ().data ()), static_cast<std::streamsize> (state.data ().size ()));
		// Closed before the test so that an error in the final flush is caught as well.
		out.close ();
		if (!out)
			throw host::HostError ("cannot write the state to '" + options.stateOut + "'");
	}
	if (!plot.empty ())
		plotWaveforms (plot, options.plot, lanes, double (totalFrames) / rate);
	// Comes after the audio, state and plot are finished, since an earlier commit could leave a
	// new WAV beside a state or plot that failed.
	outputs.commit ();

	if (!options.quiet && !emitted.empty ())
		printEmitted (emitted, options.verbose);
	// The summary is printed even with --quiet, which silences only the progress bar and the list
	// of emitted events.
	std::printf ("rendered %.2f s of '%s' at %d Hz in %.2f s (%.1f x real time)\n", seconds, cls.name.c_str (), rate,
	             wall, wall > 0 ? seconds / wall : 0.0);
	std::printf ("events in %zu, out %zu\n", eventsIn, emitted.size ());
	// The divisor is at least 1, because an empty song with --tail 0 renders no frames; its levels
	// then print as minus infinity.
	for (size_t b = 0; b < buses.size (); ++b)
		std::printf ("%-14s peak %6.1f dBFS  rms %6.1f dBFS  -> %s\n", buses[b].name.c_str (), decibels (peak[b]),
		             decibels (std::sqrt (sumSquares[b] / double (std::max<int64> (1, totalFrames)))),
		             writers[b]->name ().c_str ());
	return 0;
}

} // namespace tool
