// Audio units: the system's AUAudioUnit, instantiated by component
// description, behind the platform's AUAudioUnit.
#include "Native.h"
#include "ParameterTree.h"
#include "BlockTrampolines.h"

#include "OstrelPlatform/Foundation/NSLog.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {
namespace {

AudioComponentDescription platformDescription (const ::AudioComponentDescription& description)
{
	AudioComponentDescription result;
	std::memcpy (&result, &description, sizeof result);
	return result;
}

class NativeAudioUnit final : public AUAudioUnit
{
public:
	explicit NativeAudioUnit (::AUAudioUnit* unit)
	: AUAudioUnit (platformDescription (unit.componentDescription))
	, unit (unit)
	, inputs (wrapBusses (unit.inputBusses))
	, outputs (wrapBusses (unit.outputBusses))
	{
		AUAudioUnit::setMaximumFramesToRender (unit.maximumFramesToRender);
		if (unit.parameterTree)
			parameters = std::make_unique<ParameterTreeMirror> (unit.parameterTree);
	}

	::AUAudioUnit* native () const { return unit; }

	AUAudioUnitBusArray* inputBusses () const override { return inputs.get (); }
	AUAudioUnitBusArray* outputBusses () const override { return outputs.get (); }

	void setMaximumFramesToRender (AUAudioFrameCount frames) override
	{
		unit.maximumFramesToRender = frames;
		AUAudioUnit::setMaximumFramesToRender (frames);
	}

	bool allocateRenderResourcesAndReturnError (NSError** outError) override
	{
		@autoreleasepool
		{
			::NSError* error = nil;
			if (![unit allocateRenderResourcesAndReturnError:&error])
			{
				NSErrorAssign (outError, platformError (error));
				return false;
			}
		}
		return AUAudioUnit::allocateRenderResourcesAndReturnError (outError);
	}

	void deallocateRenderResources () override
	{
		@autoreleasepool
		{
			[unit deallocateRenderResources];
		}
		AUAudioUnit::deallocateRenderResources ();
	}

	// Each block is fetched from the system once, here, at wiring.
	AURenderBlock renderBlock () override
	{
		@autoreleasepool
		{
			return platformRenderBlock (unit.renderBlock);
		}
	}

	void setTransportStateBlock (AUHostTransportStateBlock block) override
	{
		@autoreleasepool
		{
			unit.transportStateBlock = nativeTransportStateBlock (block);
		}
		AUAudioUnit::setTransportStateBlock (std::move (block));
	}
	void setMusicalContextBlock (AUHostMusicalContextBlock block) override
	{
		@autoreleasepool
		{
			unit.musicalContextBlock = nativeMusicalContextBlock (block);
		}
		AUAudioUnit::setMusicalContextBlock (std::move (block));
	}
	void setMIDIOutputEventBlock (AUMIDIOutputEventBlock block) override
	{
		@autoreleasepool
		{
			unit.MIDIOutputEventBlock = nativeMIDIOutputEventBlock (block);
		}
		AUAudioUnit::setMIDIOutputEventBlock (std::move (block));
	}

	AUParameterTree* parameterTree () const override
	{
		@autoreleasepool
		{
			return parameters ? parameters->refreshed () : nullptr;
		}
	}

	double latency () const override { return unit.latency; }
	double tailTime () const override { return unit.tailTime; }

	void setRenderingOffline (bool offline) override
	{
		unit.renderingOffline = offline;
		AUAudioUnit::setRenderingOffline (offline);
	}

	bool supportsMPE () const override { return unit.supportsMPE; }

	void setShouldBypassEffect (bool bypass) override
	{
		unit.shouldBypassEffect = bypass;
		AUAudioUnit::setShouldBypassEffect (bypass);
	}

	void setContextName (std::string name) override
	{
		unit.contextName = [::NSString stringWithUTF8String:name.c_str ()];
		AUAudioUnit::setContextName (std::move (name));
	}

	StrongRef<NSKeyValueObservation> observeValueForKeyPath (std::string keyPath, std::function<void ()> handler) override
	{
		return observeNative (unit, keyPath, std::move (handler));
	}

	StrongRef<NSDictionary> fullState () const override
	{
		@autoreleasepool
		{
			// The unit's own graph, unconverted: whatever it holds is archived as it is.
			::NSDictionary* state = unit.fullState;
			return state ? wrapDictionary (state) : NSDictionary::dictionary ();
		}
	}

	void setFullState (NSDictionary* state) override
	{
		@autoreleasepool
		{
			id native = nativeObject (state);
			if ([native isKindOfClass:[::NSDictionary class]])
				unit.fullState = native;
			else
				platform::NSLog ("the state holds something the system's unit cannot take");
		}
	}

	StrongRef<NSArray> factoryPresets () const override
	{
		@autoreleasepool
		{
			::NSArray<::AUAudioUnitPreset*>* presets = unit.factoryPresets;
			if (!presets)
				return nullptr;
			std::vector<StrongRef<NSObject>> items;
			for (::AUAudioUnitPreset* preset in presets)
				items.push_back (platformPreset (preset));
			return NSArray::arrayWithObjects (std::move (items));
		}
	}

	StrongRef<AUAudioUnitPreset> currentPreset () const override
	{
		@autoreleasepool
		{
			::AUAudioUnitPreset* preset = unit.currentPreset;
			return preset ? platformPreset (preset) : nullptr;
		}
	}

	void setCurrentPreset (AUAudioUnitPreset* preset) override
	{
		@autoreleasepool
		{
			unit.currentPreset = preset ? nativePreset (*preset) : nil;
		}
		AUAudioUnit::setCurrentPreset (preset);
	}

	void requestViewControllerWithCompletionHandler (AUViewControllerHandler handler) override
	{
		if (!handler)
			return;
		@autoreleasepool
		{
			request (std::move (handler));
		}
	}

	const char* className () const override { return object_getClassName (unit); }

protected:
	AUScheduleParameterBlock internalScheduleParameterBlock () override
	{
		@autoreleasepool
		{
			return platformScheduleParameterBlock (unit.scheduleParameterBlock);
		}
	}
	AUScheduleMIDIEventBlock internalScheduleMIDIEventBlock () override
	{
		@autoreleasepool
		{
			return platformScheduleMIDIEventBlock (unit.scheduleMIDIEventBlock);
		}
	}

private:
	void request (AUViewControllerHandler handler)
	{
		if (![unit respondsToSelector:@selector (requestViewControllerWithCompletionHandler:)])
		{
			// CoreAudioKit, which adds the request, is not loaded: no view will come.
			dispatch_async (dispatch_get_main_queue (), [handler = std::move (handler)] { handler (nullptr); });
			return;
		}
		// The controller comes on a queue of CoreAudioKit's own; its view (which
		// loading the view makes), size and frames are AppKit's, main thread only.
		__block AUViewControllerHandler deliver = std::move (handler);
		[unit requestViewControllerWithCompletionHandler:^(::NSViewController* controller) {
		  ::dispatch_async (::dispatch_get_main_queue (), ^{
			@autoreleasepool
			{
				StrongRef<NSViewController> wrapped = controller ? wrapViewController (controller) : nullptr;
				deliver (wrapped.get ());
			}
		  });
		}];
	}

	static StrongRef<AUAudioUnitPreset> platformPreset (::AUAudioUnitPreset* preset)
	{
		return AUAudioUnitPreset::presetWithNumber (preset.number, utf8String (preset.name).value_or (std::string ()));
	}

	// Units compare the presets they are given with their own: a factory
	// preset is handed back as the unit's own object.
	::AUAudioUnitPreset* nativePreset (const AUAudioUnitPreset& preset) const
	{
		if (preset.number () >= 0)
			for (::AUAudioUnitPreset* own in unit.factoryPresets)
				if (own.number == preset.number ())
					return own;
		::AUAudioUnitPreset* made = [[::AUAudioUnitPreset alloc] init];
		made.number = preset.number ();
		made.name = nativeString (preset.name ());
		return made;
	}

	::AUAudioUnit* unit;
	StrongRef<AUAudioUnitBusArray> inputs;
	StrongRef<AUAudioUnitBusArray> outputs;
	std::unique_ptr<ParameterTreeMirror> parameters;
};

} // namespace

StrongRef<AUAudioUnit> wrapAudioUnit (::AUAudioUnit* unit)
{
	return StrongRef<AUAudioUnit>::adopt (new NativeAudioUnit (unit));
}

::AUAudioUnit* nativeAudioUnit (const NSObject* object)
{
	const auto* wrapper = dynamic_cast<const NativeAudioUnit*> (object);
	return wrapper ? wrapper->native () : nil;
}

void AUAudioUnit::instantiateWithComponentDescription (AudioComponentDescription description,
                                                       AudioComponentInstantiationOptions options,
                                                       AUAudioUnitInstantiationHandler completionHandler)
{
	::AudioComponentDescription native;
	std::memcpy (&native, &description, sizeof native);
	if (!completionHandler)
		return;
	// For measurements only (scripts/check-on-mac): an extension's unit loaded
	// into the host's process where the extension allows it, and the log says
	// where it runs, so render costs can be compared in and out of process.
	const bool inProcessAsked = std::getenv ("OSTREL_AU_IN_PROCESS") != nullptr;
	auto nativeOptions = static_cast<::AudioComponentInstantiationOptions> (options);
	if (inProcessAsked)
		nativeOptions |= kAudioComponentInstantiation_LoadInProcess;
	@autoreleasepool
	{
		[::AUAudioUnit instantiateWithComponentDescription:native
		                                           options:nativeOptions
		                                 completionHandler:^(::AUAudioUnit* audioUnit, ::NSError* error) {
			                                 // It may run on a thread of the system's without a pool of its own.
			                                 @autoreleasepool
			                                 {
				                                 if (inProcessAsked && audioUnit)
					                                 ::NSLog (@"OSTREL_AU_IN_PROCESS: the unit runs %@",
					                                          audioUnit.isLoadedInProcess ? @"in the host's process"
					                                                                      : @"in its extension's process");
				                                 StrongRef<AUAudioUnit> wrapped = audioUnit ? wrapAudioUnit (audioUnit) : nullptr;
				                                 StrongRef<NSError> failure = platformError (error);
				                                 completionHandler (wrapped.get (), failure.get ());
			                                 }
		                                 }];
	}
}

void AUAudioUnit::requestViewControllerWithCompletionHandler (AUViewControllerHandler handler)
{
	// Units of the system's override this; a unit of the platform's own has only its own view controller.
	StrongRef<AUAudioUnit> self = StrongRef<AUAudioUnit>::retain (this);
	dispatch_async (dispatch_get_main_queue (), [self, handler = std::move (handler)] {
		StrongRef<NSViewController> controller = self->makeViewController ();
		if (handler)
			handler (controller.get ());
	});
}

} // namespace platform
