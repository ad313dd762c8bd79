// The plug-in object the host creates: processor and edit controller in one,
// bridging the host to one rack audio unit.
#pragma once

// First: the SDK's single-component effect renames the controller's
// setState/getState by macro while it includes the edit-controller
// interfaces, which it must therefore be the first to include.
#include "public.sdk/source/vst/vstsinglecomponenteffect.h"

#include "audiounit/RackReadiness.h"
#include "processor/EditorLink.h"
#include "processor/HostChangesInFlight.h"
#include "processor/HostOutbox.h"
#include "processor/PlaceholderEchoes.h"
#include "processor/ProcessorLink.h"
#include "processor/Programs.h"
#include "processor/RackValues.h"
#include "processor/RenderBridge.h"
#include "processor/UnitAttributes.h"
#include "processor/UnitComeback.h"
#include "processor/UnitLatency.h"
#include "processor/UnitPresence.h"
#include "processor/UnitWiring.h"

#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstnoteexpression.h"
#include "pluginterfaces/vst/ivstphysicalui.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace tavok {

class OstrelVST3BridgeProcessor : public Steinberg::Vst::SingleComponentEffect,
                                  public Steinberg::Vst::IMidiMapping,
                                  public Steinberg::Vst::ChannelContext::IInfoListener,
                                  public Steinberg::Vst::INoteExpressionController,
                                  public Steinberg::Vst::INoteExpressionPhysicalUIMapping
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
	// Hosts and the platform's threads count references concurrently; the
	// SDK's counter on Linux reads the count back apart from the atomic add.
	Steinberg::uint32 PLUGIN_API addRef () SMTG_OVERRIDE
	{
		return static_cast<Steinberg::uint32> (__atomic_add_fetch (&refCount, 1, __ATOMIC_RELAXED));
	}
	Steinberg::uint32 PLUGIN_API release () SMTG_OVERRIDE;

	//---IPluginBase---
	Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API terminate () SMTG_OVERRIDE;

	//---IComponent---
	Steinberg::tresult PLUGIN_API setActive (Steinberg::TBool state) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) SMTG_OVERRIDE;

	//---IAudioProcessor---
	Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
	                                                  Steinberg::Vst::SpeakerArrangement* outputs, Steinberg::int32 numOuts) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 symbolicSampleSize) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
	/** Accepted: Carla 2.5's scan lists no class whose setProcessing fails. */
	Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool state) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;
	/** The unit's latency and tail in samples at the set-up's rate. */
	Steinberg::uint32 PLUGIN_API getLatencySamples () SMTG_OVERRIDE;
	Steinberg::uint32 PLUGIN_API getTailSamples () SMTG_OVERRIDE;

	//---IEditController---
	Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString name) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API setComponentHandler (Steinberg::Vst::IComponentHandler* handler) SMTG_OVERRIDE;
	// The parameter list, which gains the program-change parameter when the
	// host first reads it (see Programs::declare), and lookups in it.
	Steinberg::int32 PLUGIN_API getParameterCount () SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API getParameterInfo (Steinberg::int32 paramIndex, Steinberg::Vst::ParameterInfo& info) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API getParamStringByValue (Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API getParamValueByString (Steinberg::Vst::ParamID tag, Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) SMTG_OVERRIDE;
	Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain (Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue valueNormalized) SMTG_OVERRIDE;
	Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized (Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue plainValue) SMTG_OVERRIDE;
	// Parameter values, which the rack's unit and view change on threads of their own.
	Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized (Steinberg::Vst::ParamID tag) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API setParamNormalized (Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue value) SMTG_OVERRIDE;

	//---IUnitInfo: the factory presets' program list, declared as the parameters are---
	Steinberg::int32 PLUGIN_API getUnitCount () SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API getUnitInfo (Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) SMTG_OVERRIDE;
	Steinberg::int32 PLUGIN_API getProgramListCount () SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API getProgramListInfo (Steinberg::int32 listIndex, Steinberg::Vst::ProgramListInfo& info) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API getProgramName (Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex, Steinberg::Vst::String128 name) SMTG_OVERRIDE;

	//---IMidiMapping---
	Steinberg::tresult PLUGIN_API getMidiControllerAssignment (Steinberg::int32 busIndex, Steinberg::int16 channel,
	                                                           Steinberg::Vst::CtrlNumber midiControllerNumber, Steinberg::Vst::ParamID& id) SMTG_OVERRIDE;

	//---INoteExpressionController, INoteExpressionPhysicalUIMapping: for a unit that declares MPE---
	Steinberg::int32 PLUGIN_API getNoteExpressionCount (Steinberg::int32 busIndex, Steinberg::int16 channel) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API getNoteExpressionInfo (Steinberg::int32 busIndex, Steinberg::int16 channel, Steinberg::int32 noteExpressionIndex,
	                                                     Steinberg::Vst::NoteExpressionTypeInfo& info) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API getNoteExpressionStringByValue (Steinberg::int32 busIndex, Steinberg::int16 channel, Steinberg::Vst::NoteExpressionTypeID id,
	                                                              Steinberg::Vst::NoteExpressionValue valueNormalized, Steinberg::Vst::String128 string) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API getNoteExpressionValueByString (Steinberg::int32 busIndex, Steinberg::int16 channel, Steinberg::Vst::NoteExpressionTypeID id,
	                                                              const Steinberg::Vst::TChar* string, Steinberg::Vst::NoteExpressionValue& valueNormalized) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API getPhysicalUIMapping (Steinberg::int32 busIndex, Steinberg::int16 channel, Steinberg::Vst::PhysicalUIMapList& list) SMTG_OVERRIDE;

	//---IInfoListener: the track the host runs the plug-in on---
	/** Its name becomes the unit's contextName (on the main queue), now and for every unit that comes. */
	Steinberg::tresult PLUGIN_API setChannelContextInfos (Steinberg::Vst::IAttributeList* list) SMTG_OVERRIDE;

	/** Tells the host what the rack has to tell it, on the host's UI thread
	    only (the main thread, or the thread that initialized the plug-in)
	    and never from inside a host call that must not call back
	    (CallbackBarrier): elsewhere it waits for the next such chance. */
	void deliverToHost ();
	/** Queues a delivery on the main queue: prompt where the main thread
	    runs it (macOS, a host's lent run loop). */
	void deliverFromMainQueue () { deliverFromMainQueue (link); }
	static void deliverFromMainQueue (std::shared_ptr<ProcessorLink> processorLink);

	/** What RackBridgeView asks of the processor. */
	EditorLink& editor () { return editorLink; }

protected:
	~OstrelVST3BridgeProcessor () override;

private:
	/** Stereo buses per direction: eight or one. */
	Steinberg::int32 stereoBusCount () const { return is16ch ? 8 : 1; }
	void declareBuses ();
	/** At a host call: a render answered that the unit went away, MIDI was
	    dropped (logged here, off the audio thread). */
	void takeInWhatTheAudioThreadSaw ();
	/** A source whose merges run `handle` on the main queue (the audio thread merges, lock-free). */
	platform::StrongRef<platform::dispatch_source_s> makeMainQueueSource (void (*handle) (OstrelVST3BridgeProcessor&));

	bool isFX;
	bool is16ch;
	// The SDK base refuses a second initialize only while it holds a host
	// context, so a null context twice would declare everything again.
	bool initialized = false;
	// Main-queue work and the host's control calls on its own threads: this
	// keeps the parameter list and the component handler whole while either
	// uses them. Never held while calling into the host (lock order: RackReadiness).
	std::mutex controllerMutex;
	std::shared_ptr<ProcessorLink> link;
	// The thread the host initialized the plug-in on: its UI thread, where
	// a host lends the plug-in no run loop.
	std::atomic<std::thread::id> uiThread {};

	//---Collaborators, each with one concern (and its header)---
	UnitPresence presence;   // where the unit stands, and what is kept of the rack meanwhile
	RackReadiness readiness; // what the controller answers: placeholders or the rack's values; programs decided
	HostOutbox hostOutbox;   // what the host is to hear, until it may be called back
	PlaceholderEchoes placeholderEchoes;
	HostChangesInFlight hostChangesInFlight;
	RenderBridge renderBridge {isFX, stereoBusCount (), placeholderEchoes, hostChangesInFlight, presence.editsWhileAway,
	                           presence.editsSinceState};
	UnitLatency latency {hostOutbox, link};
	friend class UnitWiring;
	UnitWiring wiring {*this};
	friend class UnitComeback;
	UnitComeback comeback {*this};
	friend class UnitAttributes;
	UnitAttributes attributes {*this};
	friend class RackValues;
	RackValues rackValues {*this};
	friend class Programs;
	Programs programs {*this};
	friend class EditorLink;
	EditorLink editorLink {*this};
};

} // namespace tavok
