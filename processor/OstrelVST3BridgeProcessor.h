// The plug-in object the host creates: processor and edit controller in one,
// bridging the host to one rack audio unit.
#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/vst/vstsinglecomponenteffect.h"

namespace tavok {

class OstrelVST3BridgeProcessor : public Steinberg::Vst::SingleComponentEffect,
                                  public Steinberg::Vst::IMidiMapping
{
public:
	OstrelVST3BridgeProcessor (bool isFX, bool is16ch);

	//---Create functions of the four plug-in classes---
	static Steinberg::FUnknown* createInstance (void* context);
	static Steinberg::FUnknown* createInstanceFX (void* context);
	static Steinberg::FUnknown* createInstance16 (void* context);
	static Steinberg::FUnknown* createInstanceFX16 (void* context);

	//---FUnknown---
	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
	REFCOUNT_METHODS (SingleComponentEffect)

	//---IPluginBase---
	Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API terminate () SMTG_OVERRIDE;

	//---IAudioProcessor---
	Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs,
	                                                  Steinberg::int32 numIns,
	                                                  Steinberg::Vst::SpeakerArrangement* outputs,
	                                                  Steinberg::int32 numOuts) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 symbolicSampleSize) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;

	//---IEditController---
	Steinberg::tresult PLUGIN_API setParamNormalized (Steinberg::Vst::ParamID tag,
	                                                  Steinberg::Vst::ParamValue value) SMTG_OVERRIDE;

	//---IMidiMapping---
	Steinberg::tresult PLUGIN_API getMidiControllerAssignment (Steinberg::int32 busIndex,
	                                                           Steinberg::int16 channel,
	                                                           Steinberg::Vst::CtrlNumber midiControllerNumber,
	                                                           Steinberg::Vst::ParamID& id) SMTG_OVERRIDE;

protected:
	~OstrelVST3BridgeProcessor () override;

private:
	/** Stereo buses per direction: eight or one. */
	Steinberg::int32 stereoBusCount () const { return is16ch ? 8 : 1; }
	void declareBuses ();

	bool isFX;
	bool is16ch;
	// The SDK base refuses a second initialize only while it holds a host
	// context, so a null context twice would declare everything again.
	bool initialized = false;
};

} // namespace tavok
