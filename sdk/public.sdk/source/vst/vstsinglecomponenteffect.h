// Stand-in for the VST 3 SDK's single-component effect (see sdk/README.md).
#pragma once

#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace Steinberg {
namespace Vst {

/** Processor and edit controller in one object. Declares buses, keeps the
    processing set-up and answers the component, processor and controller
    interfaces of a plug-in that has no separate controller class. */
class SingleComponentEffect : public EditControllerEx1,
                              public IComponent,
                              public IAudioProcessor,
                              public IProcessContextRequirements
{
public:
	SingleComponentEffect ();
	~SingleComponentEffect () override;

	//---IPluginBase---
	tresult PLUGIN_API initialize (FUnknown* context) SMTG_OVERRIDE;
	// IPluginBase is a base of both the controller and the component interface, so this pair of
	// initialize and terminate overrides serves both sides of the object.
	tresult PLUGIN_API terminate () SMTG_OVERRIDE;

	//---IComponent---
	tresult PLUGIN_API getControllerClassId (TUID classID) SMTG_OVERRIDE;
	tresult PLUGIN_API setIoMode (IoMode mode) SMTG_OVERRIDE;
	int32 PLUGIN_API getBusCount (MediaType type, BusDirection dir) SMTG_OVERRIDE;
	tresult PLUGIN_API getBusInfo (MediaType type, BusDirection dir, int32 index,
	                               BusInfo& bus) SMTG_OVERRIDE;
	tresult PLUGIN_API getRoutingInfo (RoutingInfo& inInfo, RoutingInfo& outInfo) SMTG_OVERRIDE;
	tresult PLUGIN_API activateBus (MediaType type, BusDirection dir, int32 index,
	                                TBool state) SMTG_OVERRIDE;
	tresult PLUGIN_API setActive (TBool state) SMTG_OVERRIDE;
	// IComponent and IEditController both declare setState and getState with this same signature,
	// so one override answers both. The object therefore cannot tell a component call from a
	// controller call here, and one stored state has to cover both roles.
	tresult PLUGIN_API setState (IBStream* state) SMTG_OVERRIDE;
	tresult PLUGIN_API getState (IBStream* state) SMTG_OVERRIDE;

	//---IEditController (the component state is the one of IComponent)---
	tresult PLUGIN_API setComponentState (IBStream* state) SMTG_OVERRIDE;
	tresult PLUGIN_API getParameterInfo (int32 paramIndex, ParameterInfo& info) SMTG_OVERRIDE;

	//---IUnitInfo---
	tresult PLUGIN_API getUnitInfo (int32 unitIndex, UnitInfo& info) SMTG_OVERRIDE;

	//---IAudioProcessor---
	tresult PLUGIN_API setBusArrangements (SpeakerArrangement* inputs, int32 numIns,
	                                       SpeakerArrangement* outputs,
	                                       int32 numOuts) SMTG_OVERRIDE;
	tresult PLUGIN_API getBusArrangement (BusDirection dir, int32 index,
	                                      SpeakerArrangement& arr) SMTG_OVERRIDE;
	// The argument is a symbolic constant such as kSample32 or kSample64, not a number of bits or
	// bytes.
	tresult PLUGIN_API canProcessSampleSize (int32 symbolicSampleSize) SMTG_OVERRIDE;
	uint32 PLUGIN_API getLatencySamples () SMTG_OVERRIDE;
	tresult PLUGIN_API setupProcessing (ProcessSetup& setup) SMTG_OVERRIDE;
	tresult PLUGIN_API setProcessing (TBool state) SMTG_OVERRIDE;
	tresult PLUGIN_API process (ProcessData& data) SMTG_OVERRIDE;
	uint32 PLUGIN_API getTailSamples () SMTG_OVERRIDE;

	//---IProcessContextRequirements---
	uint32 PLUGIN_API getProcessContextRequirements () SMTG_OVERRIDE;

	//---Bus declaration---
	AudioBus* addAudioInput (const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
	                         int32 flags = BusInfo::kDefaultActive);
	// With both defaults left in place, a call that gives just a name and an arrangement declares
	// a main bus flagged as active by default. An auxiliary bus needs its type passed explicitly.
	AudioBus* addAudioOutput (const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
	                          int32 flags = BusInfo::kDefaultActive);
	EventBus* addEventInput (const TChar* name, int32 channels = 16, BusType busType = kMain,
	                         int32 flags = BusInfo::kDefaultActive);
	EventBus* addEventOutput (const TChar* name, int32 channels = 16, BusType busType = kMain,
	                          int32 flags = BusInfo::kDefaultActive);
	tresult removeAudioBusses ();
	tresult removeEventBusses ();
	tresult removeAllBusses ();

	// The class reaches FUnknown through several interface bases, so it must define these methods
	// itself. REFCOUNT_METHODS sends addRef and release on each of those paths to
	// EditControllerEx1, which keeps a single count for the object.
	OBJ_METHODS (SingleComponentEffect, EditControllerEx1)
	tresult PLUGIN_API queryInterface (const TUID iid, void** obj) SMTG_OVERRIDE;
	REFCOUNT_METHODS (EditControllerEx1)

protected:
	// Four lists exist, one for each pairing of audio or event with input or output. The result is
	// a pointer, so it can also stand for a pair that has no list.
	BusList* getBusList (MediaType type, BusDirection dir);
	/** The bus of that kind at `index`, or null for any index the host may pass. */
	Bus* getBus (MediaType type, BusDirection dir, int32 index);

	// The host hands over this set-up before it activates the component, so sizes and rates
	// derived from it belong to the inactive phase.
	ProcessSetup processSetup;
	// A mask of the context fields the plug-in needs from the host. Zero requests none, so a
	// subclass that reads tempo or position has to set the matching bits.
	int32 processContextRequirements = 0;

	BusList audioInputs;
	BusList audioOutputs;
	BusList eventInputs;
	BusList eventOutputs;
};

} // namespace Vst
} // namespace Steinberg
