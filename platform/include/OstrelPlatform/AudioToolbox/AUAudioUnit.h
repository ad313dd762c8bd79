// Audio units and their services, as AudioToolbox's AUAudioUnit.
#pragma once

#include "OstrelPlatform/AVFoundation/AVAudioFormat.h"
#include "OstrelPlatform/AppKit/NSView.h"
#include "OstrelPlatform/AudioToolbox/AUParameters.h"
#include "OstrelPlatform/AudioToolbox/CoreAudioTypes.h"
#include "OstrelPlatform/Foundation/Block.h"
#include "OstrelPlatform/Foundation/NSArray.h"
#include "OstrelPlatform/Foundation/NSDictionary.h"
#include "OstrelPlatform/Foundation/NSError.h"
#include "OstrelPlatform/Foundation/NSKeyValueObserving.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

//---Render-time blocks (calling any of them allocates nothing)-------------

/** Lent to the render block for one call; it lives on the caller's stack. */
using AURenderPullInputBlock = StackBlock<AUAudioUnitStatus (
    AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
    NSInteger inputBusNumber, AudioBufferList* inputData)>;

using AURenderBlock = StrongRef<Block<AUAudioUnitStatus (
    AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
    NSInteger outputBusNumber, AudioBufferList* outputData, const AURenderPullInputBlock* pullInputBlock)>>;

using AUScheduleParameterBlock = StrongRef<Block<void (
    AUEventSampleTime eventSampleTime, AUAudioFrameCount rampDurationSampleFrames,
    AUParameterAddress parameterAddress, AUValue value)>>;

using AUScheduleMIDIEventBlock = StrongRef<Block<void (
    AUEventSampleTime eventSampleTime, UInt8 cable, NSInteger length, const UInt8* midiBytes)>>;

//---Host blocks the unit calls while rendering--------------------------------

using AUHostTransportStateBlock = StrongRef<Block<BOOL (
    AUHostTransportStateFlags* transportStateFlags, double* currentSamplePosition,
    double* cycleStartBeatPosition, double* cycleEndBeatPosition)>>;

using AUHostMusicalContextBlock = StrongRef<Block<BOOL (
    double* currentTempo, double* timeSignatureNumerator, NSInteger* timeSignatureDenominator,
    double* currentBeatPosition, NSInteger* sampleOffsetToNextBeat, double* currentMeasureDownbeatPosition)>>;

using AUMIDIOutputEventBlock = StrongRef<Block<OSStatus (
    AUEventSampleTime eventSampleTime, UInt8 cable, NSInteger length, const UInt8* midiBytes)>>;

//---Buses----------------------------------------------------------------------

class OSTREL_PLATFORM_API AUAudioUnitBus : public NSObject
{
public:
	static StrongRef<AUAudioUnitBus> busWithFormat (AVAudioFormat* format);

	/** Not retained for the caller. */
	AVAudioFormat* format () const;
	/** False, with an error, for a null format or one the bus cannot take. */
	virtual bool setFormat (AVAudioFormat* format, NSError** outError);
	bool isEnabled () const;
	virtual void setEnabled (bool enabled);
	const char* className () const override;

protected:
	explicit AUAudioUnitBus (AVAudioFormat* format);

private:
	mutable std::mutex mutex;
	StrongRef<AVAudioFormat> busFormat;
	bool enabled = true;
};

class OSTREL_PLATFORM_API AUAudioUnitBusArray : public NSObject
{
public:
	static StrongRef<AUAudioUnitBusArray> arrayWithBusses (std::vector<StrongRef<AUAudioUnitBus>> busses);

	NSUInteger count () const { return busses.size (); }
	/** Null past the end. Not retained for the caller. */
	AUAudioUnitBus* objectAtIndexedSubscript (NSUInteger index) const;
	const char* className () const override;

private:
	explicit AUAudioUnitBusArray (std::vector<StrongRef<AUAudioUnitBus>> busses);
	std::vector<StrongRef<AUAudioUnitBus>> busses;
};

//---The audio unit-------------------------------------------------------------

//---Presets--------------------------------------------------------------------

/** A named setting of a unit's: factory presets are numbered from 0, a
    user's presets below 0. */
class OSTREL_PLATFORM_API AUAudioUnitPreset : public NSObject
{
public:
	static StrongRef<AUAudioUnitPreset> presetWithNumber (NSInteger number, std::string name);

	NSInteger number () const { return presetNumber; }
	const std::string& name () const { return presetName; }

	std::string description () const override;
	const char* className () const override;

private:
	AUAudioUnitPreset (NSInteger number, std::string name);
	const NSInteger presetNumber;
	const std::string presetName;
};

class AUAudioUnit;

/** Posted (NSNotificationCenter's default center, on a thread of the
    system's) when a unit's extension went away, the unit as its object: its
    blocks answer kAudioComponentErr_InstanceInvalidated from then on, and
    its full state is nil. */
OSTREL_PLATFORM_API extern const char* const kAudioComponentInstanceInvalidationNotification;

/** Makes a unit for a description it was registered with; null (and an error) when it cannot. */
using AUAudioUnitFactory =
    std::function<StrongRef<AUAudioUnit> (const AudioComponentDescription& description, NSError** outError)>;

/** Receives the unit (or null) exactly once, on a thread of the platform's. */
using AUAudioUnitInstantiationHandler = std::function<void (AUAudioUnit* audioUnit, NSError* error)>;
/** Receives the unit's view controller (or null) exactly once. */
using AUViewControllerHandler = std::function<void (NSViewController* viewController)>;

/** The symbol an audio-unit extension library exports: it registers the
    library's components with AUAudioUnit::registerSubclass. */
using AUAudioUnitExtensionRegisterFunction = void ();
#define AU_AUDIO_UNIT_EXTENSION_ENTRY "AUAudioUnitExtensionRegister"

class OSTREL_PLATFORM_API AUAudioUnit : public NSObject
{
public:
	/** Finds a component matching `description` (registered in this process,
	    or from an extension library) and makes a unit of it, asynchronously. */
	static void instantiateWithComponentDescription (AudioComponentDescription description,
	                                                 AudioComponentInstantiationOptions options,
	                                                 AUAudioUnitInstantiationHandler completionHandler);
	/** Makes units of `description` available in this process. */
	static void registerSubclass (AUAudioUnitFactory factory, AudioComponentDescription description,
	                              std::string name, UInt32 version);

	const AudioComponentDescription& componentDescription () const { return description; }

	/** Not retained for the caller. */
	virtual AUAudioUnitBusArray* inputBusses () const;
	virtual AUAudioUnitBusArray* outputBusses () const;

	AUAudioFrameCount maximumFramesToRender () const;
	virtual void setMaximumFramesToRender (AUAudioFrameCount frames);

	/** Subclasses that override these call the base. */
	virtual bool allocateRenderResourcesAndReturnError (NSError** outError);
	virtual void deallocateRenderResources ();
	bool renderResourcesAllocated () const;

	virtual AURenderBlock renderBlock () = 0;
	/** A host fetches and caches these before allocateRenderResources (as it
	    does renderBlock): a block fetched while render resources are
	    allocated delivers nothing, and the fetch is logged. Null when the
	    unit takes no such events. */
	AUScheduleParameterBlock scheduleParameterBlock ();
	AUScheduleMIDIEventBlock scheduleMIDIEventBlock ();

	AUHostTransportStateBlock transportStateBlock () const;
	virtual void setTransportStateBlock (AUHostTransportStateBlock block);
	AUHostMusicalContextBlock musicalContextBlock () const;
	virtual void setMusicalContextBlock (AUHostMusicalContextBlock block);
	AUMIDIOutputEventBlock MIDIOutputEventBlock () const;
	virtual void setMIDIOutputEventBlock (AUMIDIOutputEventBlock block);

	/** Not retained for the caller; null when the unit has no parameters. */
	virtual AUParameterTree* parameterTree () const;

	/** Seconds by which the unit's output lags its input; 0 unless the unit
	    says otherwise. A change is announced under the key "latency". */
	virtual double latency () const;
	/** Seconds the output may go on after the input falls silent; infinity
	    when it may go on for ever; 0 unless the unit says otherwise. */
	virtual double tailTime () const;
	/** Set before allocateRenderResources: the host renders as fast as it can,
	    not in real time. */
	bool isRenderingOffline () const;
	virtual void setRenderingOffline (bool offline);
	/** Whether the unit takes MIDI Polyphonic Expression (notes on member
	    channels of their own); false unless the unit says otherwise. */
	virtual bool supportsMPE () const;
	/** Whether the unit passes its input to its output untouched instead of
	    processing it (a host's bypass); false at first. Subclasses that
	    override the setter call the base. */
	bool shouldBypassEffect () const;
	virtual void setShouldBypassEffect (bool bypass);
	/** The name a host gives the unit where it runs (its track's); empty at
	    first. Subclasses that override the setter call the base. */
	std::string contextName () const;
	virtual void setContextName (std::string name);
	/** Observes a key the unit announces a change of ("latency"); the handler
	    runs on the thread that made the change. */
	virtual StrongRef<NSKeyValueObservation> observeValueForKeyPath (std::string keyPath, std::function<void ()> handler);

	virtual StrongRef<NSDictionary> fullState () const;
	virtual void setFullState (NSDictionary* state);
	/** The unit's factory presets (AUAudioUnitPreset, numbered from 0); null
	    when it has none. */
	virtual StrongRef<NSArray> factoryPresets () const;
	/** The preset last chosen; null when none has been. Setting one of the
	    factory presets applies it: the unit's parameters take its values.
	    Subclasses that override the setter call the base. */
	virtual StrongRef<AUAudioUnitPreset> currentPreset () const;
	virtual void setCurrentPreset (AUAudioUnitPreset* preset);


	/** Asks for the unit's view controller; the handler runs once, on a
	    thread of the platform's, with makeViewController's answer. */
	virtual void requestViewControllerWithCompletionHandler (AUViewControllerHandler handler);

	const char* className () const override;

protected:
	explicit AUAudioUnit (const AudioComponentDescription& description);
	virtual StrongRef<NSViewController> makeViewController ();
	/** For subclasses: tells the observers of `keyPath`. */
	void didChangeValueForKey (const std::string& keyPath);
	/** The unit's own schedule blocks, for scheduleParameterBlock and scheduleMIDIEventBlock. */
	virtual AUScheduleParameterBlock internalScheduleParameterBlock ();
	virtual AUScheduleMIDIEventBlock internalScheduleMIDIEventBlock ();

private:
	AudioComponentDescription description;
	mutable std::mutex propertyMutex;
	AUAudioFrameCount maximumFrames = 512;
	bool allocated = false;
	bool offline = false;
	bool bypassEffect = false;
	std::string context;
	StrongRef<AUAudioUnitPreset> chosenPreset;
	NSKeyValueObservers keyValueObservers;
	AUHostTransportStateBlock transportState;
	AUHostMusicalContextBlock musicalContext;
	AUMIDIOutputEventBlock midiOutput;
};

} // namespace platform
