// Stand-in for the VST 3 SDK's single-component effect (see sdk/README.md).
#include "public.sdk/source/vst/vstsinglecomponenteffect.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <new>

namespace Steinberg {
namespace Vst {

// Gives an effect that is audio processor and edit controller in one object its buses, its
// processing setup and default answers to the host. Derived classes add buses to four lists, one
// for each pairing of audio or event with input or output, and the host's bus calls look them up
// by type, direction and index. Parameters and units are left to the base controller, behind index
// checks. The setup keeps the values given here until setupProcessing accepts others. Processing
// and state calls report that they are not implemented, so a derived class overrides them to make
// sound or keep state.
SingleComponentEffect::SingleComponentEffect ()
: audioInputs (kAudio, kInput)
, audioOutputs (kAudio, kOutput)
, eventInputs (kEvent, kInput)
, eventOutputs (kEvent, kOutput)
{
	processSetup.processMode = kRealtime;
	processSetup.symbolicSampleSize = kSample32;
	processSetup.maxSamplesPerBlock = 1024;
	processSetup.sampleRate = 44100.0;
}

SingleComponentEffect::~SingleComponentEffect () = default;

tresult PLUGIN_API SingleComponentEffect::initialize (FUnknown* context)
{
	// Adds no buses or parameters of its own, so a derived class has to add them, normally once
	// this call has succeeded.
	return EditControllerEx1::initialize (context);
}

tresult PLUGIN_API SingleComponentEffect::terminate ()
{
	parameters.removeAll ();
	// Clearing the lists drops their references, so pointers returned by the add functions must
	// not be used afterwards unless the caller took its own reference.
	removeAllBusses ();
	return EditControllerEx1::terminate ();
}

tresult PLUGIN_API SingleComponentEffect::queryInterface (const TUID iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	// One object plays both roles; handing out a connection point would make the
	// host connect the object to itself.
	if (FUnknownPrivate::iidEqual (iid, IConnectionPoint::iid))
	{
		*obj = nullptr;
		return kNoInterface;
	}
	// The processor side is matched here; controller interfaces and FUnknown fall through to the
	// base. The refusal above has to come before that fallback, or the base could still hand out
	// the connection point.
	QUERY_INTERFACE (iid, obj, IComponent::iid, IComponent)
	QUERY_INTERFACE (iid, obj, IAudioProcessor::iid, IAudioProcessor)
	QUERY_INTERFACE (iid, obj, IProcessContextRequirements::iid, IProcessContextRequirements)
	return EditControllerEx1::queryInterface (iid, obj);
}

//---Buses--------------------------------------------------------------

BusList* SingleComponentEffect::getBusList (MediaType type, BusDirection dir)
{
	// An unknown type or direction gives null, which getBusCount turns into 0 and the calls that
	// look up one bus into kInvalidArgument.
	if (type == kAudio)
		return dir == kInput ? &audioInputs : dir == kOutput ? &audioOutputs : nullptr;
	if (type == kEvent)
		return dir == kInput ? &eventInputs : dir == kOutput ? &eventOutputs : nullptr;
	return nullptr;
}

Bus* SingleComponentEffect::getBus (MediaType type, BusDirection dir, int32 index)
{
	BusList* list = getBusList (type, dir);
	if (!list || index < 0 || index >= static_cast<int32> (list->size ()))
		return nullptr;
	return (*list)[static_cast<size_t> (index)];
}

AudioBus* SingleComponentEffect::addAudioInput (const TChar* name, SpeakerArrangement arr,
                                                BusType busType, int32 flags)
{
	// A new bus starts with one reference, and false makes the IPtr adopt it without adding
	// another. The list therefore owns the bus, and the returned pointer is borrowed.
	auto* bus = new AudioBus (name, busType, flags, arr);
	audioInputs.push_back (IPtr<Bus> (bus, false));
	return bus;
}

AudioBus* SingleComponentEffect::addAudioOutput (const TChar* name, SpeakerArrangement arr,
                                                 BusType busType, int32 flags)
{
	auto* bus = new AudioBus (name, busType, flags, arr);
	audioOutputs.push_back (IPtr<Bus> (bus, false));
	return bus;
}

EventBus* SingleComponentEffect::addEventInput (const TChar* name, int32 channels, BusType busType,
                                                int32 flags)
{
	auto* bus = new EventBus (name, busType, flags, channels);
	eventInputs.push_back (IPtr<Bus> (bus, false));
	return bus;
}

EventBus* SingleComponentEffect::addEventOutput (const TChar* name, int32 channels,
                                                 BusType busType, int32 flags)
{
	auto* bus = new EventBus (name, busType, flags, channels);
	eventOutputs.push_back (IPtr<Bus> (bus, false));
	return bus;
}

tresult SingleComponentEffect::removeAudioBusses ()
{
	audioInputs.clear ();
	audioOutputs.clear ();
	return kResultOk;
}

tresult SingleComponentEffect::removeEventBusses ()
{
	eventInputs.clear ();
	eventOutputs.clear ();
	return kResultOk;
}

tresult SingleComponentEffect::removeAllBusses ()
{
	removeAudioBusses ();
	removeEventBusses ();
	return kResultOk;
}

//---IComponent---------------------------------------------------------

tresult PLUGIN_API SingleComponentEffect::getControllerClassId (TUID /*classID*/)
{
	// The controller is this same object, so there is no separate controller class for the host to
	// create.
	return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::setIoMode (IoMode /*mode*/)
{
	return kNotImplemented;
}

int32 PLUGIN_API SingleComponentEffect::getBusCount (MediaType type, BusDirection dir)
{
	BusList* list = getBusList (type, dir);
	return list ? static_cast<int32> (list->size ()) : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo (MediaType type, BusDirection dir,
                                                      int32 index, BusInfo& info)
{
	Bus* bus = getBus (type, dir, index);
	if (!bus)
		return kInvalidArgument;
	// Filling a zeroed local leaves the caller's struct unchanged when the bus refuses, and gives
	// zero for fields the bus doesn't set.
	BusInfo filled = {};
	filled.mediaType = type;
	filled.direction = dir;
	if (!bus->getInfo (filled))
		return kResultFalse;
	info = filled;
	return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getRoutingInfo (RoutingInfo& /*inInfo*/,
                                                          RoutingInfo& /*outInfo*/)
{
	return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::activateBus (MediaType type, BusDirection dir,
                                                       int32 index, TBool state)
{
	Bus* bus = getBus (type, dir, index);
	if (!bus)
		return kInvalidArgument;
	bus->setActive (state);
	return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::setActive (TBool /*state*/)
{
	// Activation succeeds without any work here; an effect with resources to prepare or free
	// overrides this.
	return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setState (IBStream* /*state*/)
{
	return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::getState (IBStream* /*state*/)
{
	return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::setComponentState (IBStream* /*state*/)
{
	return kNotImplemented;
}

//---Edit controller and units: indices come from the host-----------------

tresult PLUGIN_API SingleComponentEffect::getParameterInfo (int32 paramIndex, ParameterInfo& info)
{
	// With three parameters, indices 0 to 2 reach the base; with none, any index is refused.
	if (paramIndex < 0 || paramIndex >= parameters.getParameterCount ())
		return kInvalidArgument;
	return EditControllerEx1::getParameterInfo (paramIndex, info);
}

tresult PLUGIN_API SingleComponentEffect::getUnitInfo (int32 unitIndex, UnitInfo& info)
{
	if (unitIndex < 0 || unitIndex >= getUnitCount ())
		return kInvalidArgument;
	return EditControllerEx1::getUnitInfo (unitIndex, info);
}

//---IAudioProcessor----------------------------------------------------

tresult PLUGIN_API SingleComponentEffect::setBusArrangements (SpeakerArrangement* inputs,
                                                              int32 numIns,
                                                              SpeakerArrangement* outputs,
                                                              int32 numOuts)
{
	// The checks come before the first change, so a refused call alters no bus.
	if (numIns < 0 || numOuts < 0)
		return kInvalidArgument;
	if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
		return kInvalidArgument;
	// Fewer arrangements than buses are accepted: with two outputs, a numOuts of 1 leaves the
	// second as it was, while 3 gives kResultFalse.
	if (numIns > static_cast<int32> (audioInputs.size ()) ||
	    numOuts > static_cast<int32> (audioOutputs.size ()))
		return kResultFalse;
	// The cast relies on the audio lists holding AudioBus objects, which is what addAudioInput and
	// addAudioOutput put there.
	for (int32 i = 0; i < numIns; ++i)
		static_cast<AudioBus*> (audioInputs[static_cast<size_t> (i)].get ())->setArrangement (inputs[i]);
	for (int32 i = 0; i < numOuts; ++i)
		static_cast<AudioBus*> (audioOutputs[static_cast<size_t> (i)].get ())->setArrangement (outputs[i]);
	return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement (BusDirection dir, int32 index,
                                                             SpeakerArrangement& arr)
{
	// A static_cast of null stays null, so the test below also covers a bad direction or index.
	auto* bus = static_cast<AudioBus*> (getBus (kAudio, dir, index));
	if (!bus)
		return kInvalidArgument;
	arr = bus->getArrangement ();
	return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize (int32 symbolicSampleSize)
{
	return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API SingleComponentEffect::getLatencySamples ()
{
	return 0;
}

tresult PLUGIN_API SingleComponentEffect::setupProcessing (ProcessSetup& setup)
{
	// Asking the virtual canProcessSampleSize means that a derived class which also accepts 64-bit
	// samples widens this check too. A refused setup leaves the previous one in force.
	if (canProcessSampleSize (setup.symbolicSampleSize) != kResultTrue)
		return kResultFalse;
	processSetup = setup;
	return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setProcessing (TBool /*state*/)
{
	return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::process (ProcessData& /*data*/)
{
	return kNotImplemented;
}

uint32 PLUGIN_API SingleComponentEffect::getTailSamples ()
{
	// Tells the host that no sound follows the end of the input. An effect that rings on, such as
	// a reverb, has to override this or its ending may be cut off.
	return kNoTail;
}

uint32 PLUGIN_API SingleComponentEffect::getProcessContextRequirements ()
{
	return static_cast<uint32> (processContextRequirements);
}

} // namespace Vst
} // namespace Steinberg
