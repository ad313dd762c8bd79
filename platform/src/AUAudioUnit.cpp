/*
 * Holds the state and the default answers of an audio unit that renders nothing itself: no busses
 * to offer, no parameters, no presets, no view, zero latency and tail. The settable properties and
 * the allocation flag are plain values behind one mutex, propertyMutex, taken briefly by each
 * getter and setter. The blocks for scheduling events depend on order: a caller fetches them first
 * and allocates render resources afterwards, since the allocation flag decides whether a fetch
 * yields the real block or an inert one. Property observers are kept apart from that mutex, in
 * keyValueObservers.
 */
#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"

#include "OstrelPlatform/Foundation/NSLog.h"


namespace platform {

AUAudioUnit::AUAudioUnit (const AudioComponentDescription& description) : description (description) {}

AUAudioUnitBusArray* AUAudioUnit::inputBusses () const
{
	// One empty array shared by all units, made on first use. detach keeps its reference from
	// being given back, so the raw pointer stays valid until the process ends.
	static AUAudioUnitBusArray* const none = AUAudioUnitBusArray::arrayWithBusses ({}).detach ();
	return none;
}

AUAudioUnitBusArray* AUAudioUnit::outputBusses () const
{
	return inputBusses ();
}

AUAudioFrameCount AUAudioUnit::maximumFramesToRender () const
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	return maximumFrames;
}

void AUAudioUnit::setMaximumFramesToRender (AUAudioFrameCount frames)
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	maximumFrames = frames;
}

// Only raises the flag that the schedule block getters consult through renderResourcesAllocated;
// it cannot fail and leaves the error untouched.
bool AUAudioUnit::allocateRenderResourcesAndReturnError (NSError** /*outError*/)
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	allocated = true;
	return true;
}

void AUAudioUnit::deallocateRenderResources ()
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	allocated = false;
}

bool AUAudioUnit::renderResourcesAllocated () const
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	return allocated;
}

namespace {

/** `block`, or, when the unit had allocated before it was fetched, a block that delivers nothing. */
template <typename... Args>
StrongRef<Block<void (Args...)>> fetchedBeforeAllocation (const AUAudioUnit& unit, StrongRef<Block<void (Args...)>> block,
                                                         const char* name)
{
	// A null block passes through unlogged, so a unit without such a block answers null whether
	// allocated or not. The flag is read at the fetch only: a block fetched earlier keeps working
	// after allocation. renderResourcesAllocated locks propertyMutex, which is not recursive, so
	// the caller must not hold it.
	if (!block || !unit.renderResourcesAllocated ())
		return block;
	NSLog ("%s: %s fetched after allocateRenderResources: its events reach nothing (fetch it before allocating)",
	       unit.className (), name);
	// Callable with the same arguments, so a caller that checks for null still gets a block and
	// its calls do nothing.
	return makeBlock<void (Args...)> ([] (Args...) {});
}

} // namespace

AUScheduleParameterBlock AUAudioUnit::scheduleParameterBlock ()
{
	// Fetch, then allocate: the unit's own block. Allocate, then fetch: a log line and the inert
	// block. After deallocateRenderResources a new fetch gives the unit's own block again.
	return fetchedBeforeAllocation (*this, internalScheduleParameterBlock (), "scheduleParameterBlock");
}

AUScheduleMIDIEventBlock AUAudioUnit::scheduleMIDIEventBlock ()
{
	return fetchedBeforeAllocation (*this, internalScheduleMIDIEventBlock (), "scheduleMIDIEventBlock");
}

double AUAudioUnit::latency () const
{
	return 0.0;
}

double AUAudioUnit::tailTime () const
{
	return 0.0;
}

bool AUAudioUnit::isRenderingOffline () const
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	return offline;
}

bool AUAudioUnit::supportsMPE () const
{
	return false;
}

bool AUAudioUnit::shouldBypassEffect () const
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	return bypassEffect;
}

void AUAudioUnit::setShouldBypassEffect (bool bypass)
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	bypassEffect = bypass;
}

std::string AUAudioUnit::contextName () const
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	// The copy is made before the lock is released, so a concurrent setContextName cannot change
	// the string while it is read.
	return context;
}

void AUAudioUnit::setContextName (std::string name)
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	context = std::move (name);
}

void AUAudioUnit::setRenderingOffline (bool value)
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	offline = value;
}

StrongRef<NSKeyValueObservation> AUAudioUnit::observeValueForKeyPath (std::string keyPath, std::function<void ()> handler)
{
	return keyValueObservers.observe (std::move (keyPath), std::move (handler));
}

// The setters in this file do not call this; whoever changes an observed value announces it
// separately.
void AUAudioUnit::didChangeValueForKey (const std::string& keyPath)
{
	keyValueObservers.didChangeValueForKey (keyPath);
}

AUScheduleParameterBlock AUAudioUnit::internalScheduleParameterBlock ()
{
	return nullptr;
}

AUScheduleMIDIEventBlock AUAudioUnit::internalScheduleMIDIEventBlock ()
{
	return nullptr;
}

AUHostTransportStateBlock AUAudioUnit::transportStateBlock () const
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	return transportState;
}

void AUAudioUnit::setTransportStateBlock (AUHostTransportStateBlock block)
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	// Swapped rather than assigned: the previous block leaves in the parameter, which outlives the
	// lock guard, so whatever that block holds is released with propertyMutex free. Released under
	// the lock, a capture whose destructor called back into this unit would deadlock.
	std::swap (transportState, block);
}

AUHostMusicalContextBlock AUAudioUnit::musicalContextBlock () const
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	return musicalContext;
}

void AUAudioUnit::setMusicalContextBlock (AUHostMusicalContextBlock block)
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	std::swap (musicalContext, block);
}

AUMIDIOutputEventBlock AUAudioUnit::MIDIOutputEventBlock () const
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	return midiOutput;
}

void AUAudioUnit::setMIDIOutputEventBlock (AUMIDIOutputEventBlock block)
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	std::swap (midiOutput, block);
}

AUParameterTree* AUAudioUnit::parameterTree () const
{
	return nullptr;
}

StrongRef<NSDictionary> AUAudioUnit::fullState () const
{
	// An empty dictionary rather than null, so callers can read it unchecked; setFullState ignores
	// what it is given.
	return NSDictionary::dictionary ();
}

void AUAudioUnit::setFullState (NSDictionary* /*state*/) {}

StrongRef<NSArray> AUAudioUnit::factoryPresets () const
{
	return nullptr;
}

StrongRef<AUAudioUnitPreset> AUAudioUnit::currentPreset () const
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	return chosenPreset;
}

void AUAudioUnit::setCurrentPreset (AUAudioUnitPreset* preset)
{
	std::lock_guard<std::mutex> lock (propertyMutex);
	// The argument is a raw pointer, so the unit takes a reference of its own to keep the preset
	// alive.
	chosenPreset = StrongRef<AUAudioUnitPreset>::retain (preset);
}

AUAudioUnitPreset::AUAudioUnitPreset (NSInteger number, std::string name) : presetNumber (number), presetName (std::move (name)) {}

StrongRef<AUAudioUnitPreset> AUAudioUnitPreset::presetWithNumber (NSInteger number, std::string name)
{
	return StrongRef<AUAudioUnitPreset>::adopt (new AUAudioUnitPreset (number, std::move (name)));
}

std::string AUAudioUnitPreset::description () const
{
	// Number 3 named Warm gives "<AUAudioUnitPreset 3: Warm>".
	return "<AUAudioUnitPreset " + std::to_string (presetNumber) + ": " + presetName + ">";
}

const char* AUAudioUnitPreset::className () const
{
	return "AUAudioUnitPreset";
}

StrongRef<NSViewController> AUAudioUnit::makeViewController ()
{
	return nullptr;
}

const char* AUAudioUnit::className () const
{
	return "AUAudioUnit";
}

} // namespace platform
