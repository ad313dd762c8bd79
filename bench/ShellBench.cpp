// What hosts do most often to the plug-in shell, measured through the built module.
#include "host/Module.h"
#include "host/Plugin.h"
#include "host/ProcessBuffers.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <benchmark/benchmark.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

struct Loaded
{
	std::unique_ptr<host::Module> module = host::Module::load (OSTREL_BENCH_BUNDLE);
};

Loaded& loaded ()
{
	static Loaded instance;
	return instance;
}

} // namespace

// Loading is what a host scan pays per class: create, initialize (2112 parameters), release.
static void BM_CreateInitializeRelease (benchmark::State& state)
{
	auto& module = *loaded ().module;
	const host::ClassRecord cls = module.findClass ("Ostrel FX 16ch");
	for (auto _ : state)
	{
		host::Plugin plugin (module, cls);
		plugin.initialize ();
		benchmark::DoNotOptimize (plugin.controller ()->getParameterCount ());
	}
}
BENCHMARK (BM_CreateInitializeRelease)->Unit (benchmark::kMicrosecond);

// Hosts probe every channel and controller pair after loading.
static void BM_MidiMappingProbe (benchmark::State& state)
{
	auto& module = *loaded ().module;
	host::Plugin plugin (module, module.findClass ("Ostrel"));
	plugin.initialize ();
	FUnknownPtr<IMidiMapping> mapping (plugin.component ());
	for (auto _ : state)
	{
		ParamID id = 0;
		for (int16 channel = 0; channel < 16; ++channel)
			for (CtrlNumber cc = 0; cc <= kCountCtrlNumber; ++cc)
				benchmark::DoNotOptimize (mapping->getMidiControllerAssignment (0, channel, cc, id));
	}
	state.SetItemsProcessed (state.iterations () * 16 * (kCountCtrlNumber + 1));
}
BENCHMARK (BM_MidiMappingProbe);

// One 256-sample block of the eight-bus effect.
static void BM_ProcessBlock (benchmark::State& state)
{
	auto& module = *loaded ().module;
	host::Plugin plugin (module, module.findClass ("Ostrel FX 16ch"));
	plugin.initialize ();
	ProcessSetup setup {kRealtime, kSample32, 256, 48000.0};
	plugin.processor ()->setupProcessing (setup);
	plugin.component ()->setActive (true);
	host::ProcessBuffers buffers (plugin.component (), 256);
	for (auto _ : state)
	{
		benchmark::DoNotOptimize (plugin.processor ()->process (buffers.data (256)));
		buffers.advance ();
	}
	plugin.component ()->setActive (false);
	state.SetItemsProcessed (state.iterations () * 256);
}
BENCHMARK (BM_ProcessBlock);
