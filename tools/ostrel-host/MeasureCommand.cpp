// ostrel-host measure: what N instances of a class cost, as a host pays it:
// the time until their racks are wired, each render call's time (every
// instance in turn per block, as a host's audio thread calls them), and the
// process's memory before, with the instances wired, and with their editors
// open.
#include "ostrel-host/Commands.h"
#include "ostrel-host/Editors.h"
#include "ostrel-host/ProcessMemory.h"
#include "ostrel-host/RackArrival.h"

#include "host/Module.h"
#include "host/Notes.h"
#include "host/Plugin.h"
#include "host/ProcessBuffers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

namespace tool {

using namespace Steinberg;
using namespace Steinberg::Vst;
using Clock = std::chrono::steady_clock;

namespace {

// The defaults are what a run without options measures: 16 instances, 512 frames a block, 48000
// Hz, 5 seconds.
struct MeasureOptions
{
	std::string bundle = defaultBundlePath ();
	std::string className = "Ostrel";
	int instances = 16;
	int block = 512;
	int rate = 48000;
	double seconds = 5;
	bool editors = false;
	double hold = 0;
};

// The whole-number options go through number() as well, so a fraction within the range is cut off:
// a block of 512.7 becomes 512.
MeasureOptions parseMeasureOptions (const std::vector<std::string>& args)
{
	MeasureOptions options;
	for (size_t i = 0; i < args.size (); ++i)
	{
		const std::string& arg = args[i];
		auto value = [&] () -> const std::string& { return optionValue (args, i); };
		if (arg == "--bundle") options.bundle = value ();
		else if (arg == "--class") options.className = value ();
		else if (arg == "--instances") options.instances = static_cast<int> (number (arg, value (), 1, 1024));
		else if (arg == "--block") options.block = static_cast<int> (number (arg, value (), 16, 8192));
		else if (arg == "--rate") options.rate = static_cast<int> (number (arg, value (), 8000, 384000));
		else if (arg == "--seconds") options.seconds = number (arg, value (), 0.1, 600);
		else if (arg == "--hold") options.hold = number (arg, value (), 0, 600);
		else if (arg == "--editors") options.editors = true;
		else if (arg == "--verbose") continue; // the log is shown (main)
		else throw std::invalid_argument ("unknown option '" + arg + "'");
	}
	return options;
}

double megabytes (double bytes)
{
	return bytes / (1024.0 * 1024.0);
}

/** The q-quantile of sorted durations. */
double quantile (const std::vector<double>& sorted, double q)
{
	// The list must be sorted and not empty. For 200 calls and q 0.99 the index is 198; the
	// minimum keeps q = 1 on the last entry instead of one past it.
	return sorted[std::min (sorted.size () - 1, static_cast<size_t> (q * static_cast<double> (sorted.size ())))];
}

// The buffers are made from the plug-in's component and declared after it, so they are destroyed
// first.
struct Instance
{
	std::unique_ptr<host::Plugin> plugin;
	std::unique_ptr<host::ProcessBuffers> buffers;
};

} // namespace

int measureCommand (const std::vector<std::string>& args)
{
	const MeasureOptions options = parseMeasureOptions (args);
	auto module = host::Module::load (options.bundle);
	const host::ClassRecord cls = module->findClass (options.className);
	// Decides what drives the instances later: a held chord unless the sub-categories contain
	// "Fx".
	const bool effect = cls.subCategories.find ("Fx") != std::string::npos;
	// Taken with the module already loaded, so the cost of loading it is not shared out among the
	// instances.
	const double before = processMemoryBytes ();

	// Wiring: created, initialized and activated one after another, as a
	// host opens a project; the racks come when they come.
	RackArrival rack;
	std::vector<Instance> instances (static_cast<size_t> (options.instances));
	const auto started = Clock::now ();
	for (Instance& instance : instances)
	{
		instance.plugin = std::make_unique<host::Plugin> (*module, cls);
		instance.plugin->initialize ();
		// Watched straight after initializing, before the set-up and activation that follow, and
		// before the wait that counts the racks.
		rack.watch (*instance.plugin);
		// VST 3 wants the set-up while the component is inactive, then activation, then
		// processing; the calls below keep that order.
		ProcessSetup setup {kRealtime, kSample32, options.block, static_cast<double> (options.rate)};
		if (instance.plugin->processor ()->setupProcessing (setup) != kResultOk ||
		    instance.plugin->component ()->setActive (true) != kResultOk)
			throw host::HostError ("the plug-in refused a set-up of " + std::to_string (options.rate) + " Hz");
		instance.plugin->processor ()->setProcessing (true);
		instance.buffers = std::make_unique<host::ProcessBuffers> (
		    instance.plugin->component (), options.block, host::Transport {double (options.rate), 120, 4, 4, true});
	}
	// Only the host's own calls. The wiring time below has the same start and adds the wait for
	// racks, so it is never the shorter.
	const double created = std::chrono::duration<double> (Clock::now () - started).count ();
	// Waits for as many racks as there are instances. Running out of time does not stop the
	// measurement; it changes the report and the exit status.
	const bool wired = rack.wait (std::chrono::seconds (30), options.instances);
	const double wiring = std::chrono::duration<double> (Clock::now () - started).count ();
	const double withInstances = processMemoryBytes ();

	// Rendering: a chord held on every instrument, a tone through every
	// effect (made once a block, outside the calls timed).
	const auto blocks = static_cast<int64> (std::ceil (options.seconds * options.rate / options.block));
	std::vector<double> calls;
	// Room for each call up front, so the list does not reallocate and copy itself during the
	// rendering.
	calls.reserve (static_cast<size_t> (blocks) * instances.size ());
	std::vector<float> tone (static_cast<size_t> (options.block));
	const double step = 2 * M_PI * 220.0 / options.rate;
	for (int64 b = 0; b < blocks; ++b)
	{
		// The phase comes from the frame's place in the whole run, not in the block: block 1
		// starts at frame 512, so the tone goes on without a click at the seam.
		for (int32 i = 0; i < options.block; ++i)
			tone[static_cast<size_t> (i)] = static_cast<float> (0.25 * std::sin (step * double (b * options.block + i)));
		for (Instance& instance : instances)
		{
			host::ProcessBuffers& buffers = *instance.buffers;
			// Sent in the first block alone and not followed by note-offs, so the notes stay held
			// for the whole run.
			if (b == 0 && !effect)
				for (int16 pitch : {48, 55, 60, 64, 67, 72})
				{
					Event event {};
					buffers.inputEvents ().addEvent (host::noteOnEvent (event, 0, pitch, 0.8f, -1, -1, 0, 0));
				}
			for (int32 bus = 0; bus < buffers.busCount (kInput); ++bus)
			{
				std::copy (tone.begin (), tone.end (), buffers.channel (kInput, bus, 0));
				std::copy (tone.begin (), tone.end (), buffers.channel (kInput, bus, 1));
			}
			// Prepared before the clock starts, so that filling the buffers is not charged to the
			// plug-in.
			ProcessData& data = buffers.data (options.block);
			const auto callStarted = Clock::now ();
			instance.plugin->processor ()->process (data);
			calls.push_back (std::chrono::duration<double> (Clock::now () - callStarted).count ());
			// Moves on to the next block only after the call, outside the time taken.
			buffers.advance ();
		}
	}
	// What the host's audio thread spends in the plug-in: the calls, not the tone.
	double rendering = 0;
	for (const double call : calls)
		rendering += call;
	// quantile() needs this order, and the longest call is then the last.
	std::sort (calls.begin (), calls.end ());
	const double blockSeconds = double (options.block) / options.rate;

	std::printf ("measure '%s': %d instances, %d frames at %d Hz (%.2f ms a block)\n", cls.name.c_str (),
	             options.instances, options.block, options.rate, 1000 * blockSeconds);
	std::printf ("wired: %s in %.3f s (created and activated in %.3f s)\n",
	             wired ? "every rack" : "NOT every rack (the rest render silence)", wiring, created);
	// The share compares one call with the time a block lasts: 512 frames at 48000 Hz last 10.67
	// ms, so a median of 106.7 us is 1 %. It is for one instance, not the whole set.
	std::printf ("render call: median %.1f us, 99th percentile %.1f us, longest %.1f us (median %.2f %% of a block)\n",
	             1e6 * quantile (calls, 0.5), 1e6 * quantile (calls, 0.99), 1e6 * calls.back (),
	             100 * quantile (calls, 0.5) / blockSeconds);
	// Sums the calls of the whole set against the audio rendered: 469 blocks last about 5 s, so
	// 0.5 s of calls is 10 % and 10 x real time. A sum of zero is caught before the division.
	std::printf ("all instances: %.2f %% of real time (%.1f x real time)\n",
	             100 * rendering / (blocks * blockSeconds), rendering > 0 ? blocks * blockSeconds / rendering : 0.0);
	std::printf ("memory of the host: %.1f MB before, %.1f MB with the instances (%+.2f MB each)\n", megabytes (before),
	             megabytes (withInstances), megabytes (withInstances - before) / options.instances);
	std::fflush (stdout);

	{
		std::unique_ptr<OpenEditors> editors;
		if (options.editors)
		{
			std::vector<IEditController*> controllers;
			for (Instance& instance : instances)
				controllers.push_back (instance.plugin->controller ());
			editors = std::make_unique<OpenEditors> (controllers);
			// Views arrive and draw only while the loop turns, so memory is read after two seconds
			// of it and not right after opening.
			editors->settle (std::chrono::seconds (2));
			const double withEditors = processMemoryBytes ();
			std::printf ("memory of the host with every editor open: %.1f MB (%+.2f MB each)\n", megabytes (withEditors),
			             megabytes (withEditors - withInstances) / options.instances);
			std::fflush (stdout);
		}
		// Whoever samples other processes (the rack's extensions) does it now.
		if (options.hold > 0)
		{
			std::printf ("holding for %.1f s\n", options.hold);
			std::fflush (stdout);
			// Open windows need their loop turned during the hold, which a plain sleep would not
			// do.
			if (editors)
				editors->settle (std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::duration<double> (options.hold)));
			else
				std::this_thread::sleep_for (std::chrono::duration<double> (options.hold));
		}
	}
	// Stopped in the reverse of the starting order: processing ends before the component is made
	// inactive.
	for (Instance& instance : instances)
	{
		instance.plugin->processor ()->setProcessing (false);
		instance.plugin->component ()->setActive (false);
	}
	// The figures are printed either way; the status tells a script that some racks were missing
	// from them.
	return wired ? 0 : 1;
}

} // namespace tool
