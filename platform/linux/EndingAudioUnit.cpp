#include "EndingAudioUnit.h"

#include "WorkQueue.h"

#include "OstrelPlatform/Foundation/NSLog.h"
#include "OstrelPlatform/Foundation/NSNotificationCenter.h"

#include <atomic>
#include <thread>

namespace platform {

namespace {

// Getters without a test of the flag, such as the busses, parameter tree and latency, still answer
// from the wrapped unit after the end. Setters that go to the wrapped unit and to the base class
// keep both on the same value.
class EndingAudioUnit final : public AUAudioUnit
{
public:
	// The base class is built before the members, so the description is read before the argument
	// is moved from.
	explicit EndingAudioUnit (StrongRef<AUAudioUnit> unit) : AUAudioUnit (unit->componentDescription ()), unit (std::move (unit)) {}

	/** The extension's process is gone. */
	void end () { ended.store (true); }

	AUAudioUnitBusArray* inputBusses () const override { return unit->inputBusses (); }
	AUAudioUnitBusArray* outputBusses () const override { return unit->outputBusses (); }
	void setMaximumFramesToRender (AUAudioFrameCount frames) override
	{
		unit->setMaximumFramesToRender (frames);
		AUAudioUnit::setMaximumFramesToRender (frames);
	}
	bool allocateRenderResourcesAndReturnError (NSError** outError) override
	{
		// The base class allocates only once the wrapped unit has succeeded; otherwise the result
		// is false and outError is left as the wrapped unit set it.
		return unit->allocateRenderResourcesAndReturnError (outError) && AUAudioUnit::allocateRenderResourcesAndReturnError (outError);
	}
	void deallocateRenderResources () override
	{
		unit->deallocateRenderResources ();
		AUAudioUnit::deallocateRenderResources ();
	}
	AURenderBlock renderBlock () override
	{
		AURenderBlock render = unit->renderBlock ();
		return makeBlock<AUAudioUnitStatus (AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, NSInteger,
		                                    AudioBufferList*, const AURenderPullInputBlock*)> (
		    [this, render] (AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, AUAudioFrameCount frames,
		                    NSInteger bus, AudioBufferList* output, const AURenderPullInputBlock* pull) {
			    // Relaxed order is enough, since the flag publishes no other data. A wrapped unit
			    // that gave no render block gets the same error.
			    if (ended.load (std::memory_order_relaxed) || !render)
				    return kAudioComponentErr_InstanceInvalidated;
			    return (*render) (flags, timeStamp, frames, bus, output, pull);
		    });
	}
	void setTransportStateBlock (AUHostTransportStateBlock block) override
	{
		// The copy goes out before the move: in the other order the wrapped unit could receive an
		// emptied block.
		unit->setTransportStateBlock (block);
		AUAudioUnit::setTransportStateBlock (std::move (block));
	}
	void setMusicalContextBlock (AUHostMusicalContextBlock block) override
	{
		unit->setMusicalContextBlock (block);
		AUAudioUnit::setMusicalContextBlock (std::move (block));
	}
	void setMIDIOutputEventBlock (AUMIDIOutputEventBlock block) override
	{
		unit->setMIDIOutputEventBlock (block);
		AUAudioUnit::setMIDIOutputEventBlock (std::move (block));
	}
	AUParameterTree* parameterTree () const override { return unit->parameterTree (); }
	double latency () const override { return unit->latency (); }
	double tailTime () const override { return unit->tailTime (); }
	void setRenderingOffline (bool offline) override
	{
		unit->setRenderingOffline (offline);
		AUAudioUnit::setRenderingOffline (offline);
	}
	bool supportsMPE () const override { return unit->supportsMPE (); }
	void setShouldBypassEffect (bool bypass) override
	{
		unit->setShouldBypassEffect (bypass);
		AUAudioUnit::setShouldBypassEffect (bypass);
	}
	void setContextName (std::string name) override
	{
		unit->setContextName (name);
		AUAudioUnit::setContextName (std::move (name));
	}
	StrongRef<NSKeyValueObservation> observeValueForKeyPath (std::string keyPath, std::function<void ()> handler) override
	{
		return unit->observeValueForKeyPath (std::move (keyPath), std::move (handler));
	}
	// The extension held the state: a dead one has none to give, and takes none.
	StrongRef<NSDictionary> fullState () const override { return ended.load () ? nullptr : unit->fullState (); }
	void setFullState (NSDictionary* state) override
	{
		if (!ended.load ())
			unit->setFullState (state);
	}
	StrongRef<NSArray> factoryPresets () const override { return unit->factoryPresets (); }
	StrongRef<AUAudioUnitPreset> currentPreset () const override { return unit->currentPreset (); }
	void setCurrentPreset (AUAudioUnitPreset* preset) override
	{
		if (!ended.load ())
			unit->setCurrentPreset (preset);
	}
	void requestViewControllerWithCompletionHandler (AUViewControllerHandler handler) override
	{
		if (ended.load ())
		{
			// The handler is answered at once, within this call, so a host waiting for a view is
			// not left hanging.
			if (handler)
				handler (nullptr);
			return;
		}
		unit->requestViewControllerWithCompletionHandler (std::move (handler));
	}
	const char* className () const override { return "AUAudioUnitV3"; }

protected:
	AUScheduleParameterBlock internalScheduleParameterBlock () override
	{
		AUScheduleParameterBlock schedule = unit->scheduleParameterBlock ();
		if (!schedule)
			return nullptr;
		return makeBlock<void (AUEventSampleTime, AUAudioFrameCount, AUParameterAddress, AUValue)> (
		    [this, schedule] (AUEventSampleTime time, AUAudioFrameCount ramp, AUParameterAddress address, AUValue value) {
			    if (!ended.load (std::memory_order_relaxed))
				    (*schedule) (time, ramp, address, value);
		    });
	}
	AUScheduleMIDIEventBlock internalScheduleMIDIEventBlock () override
	{
		AUScheduleMIDIEventBlock schedule = unit->scheduleMIDIEventBlock ();
		if (!schedule)
			return nullptr;
		return makeBlock<void (AUEventSampleTime, UInt8, NSInteger, const UInt8*)> (
		    [this, schedule] (AUEventSampleTime time, UInt8 cable, NSInteger length, const UInt8* bytes) {
			    // The block returns nothing, so events after the end are dropped silently.
			    if (!ended.load (std::memory_order_relaxed))
				    (*schedule) (time, cable, length, bytes);
		    });
	}

private:
	const StrongRef<AUAudioUnit> unit;
	std::atomic<bool> ended {false};
};

/** Where extensions end: a thread of the platform's of its own, so that
    waiting for an end holds up no instantiation. */
WorkQueue& endsQueue ()
{
	// Thread names hold 15 characters: a longer one is refused, and the
	// thread keeps the name of the one that started it.
	static WorkQueue& queue = *new WorkQueue ("au-ext-ends", false);
	// Allocated and not deleted, so no destructor runs at exit while a job may still be sleeping.
	return queue;
}

} // namespace

StrongRef<AUAudioUnit> endingAudioUnit (StrongRef<AUAudioUnit> unit)
{
	if (!unit)
		return nullptr;
	return StrongRef<AUAudioUnit>::adopt (new EndingAudioUnit (std::move (unit)));
}

void scheduleEnd (AUAudioUnit* unit, std::chrono::milliseconds after, EndNotice notice)
{
	// Null, or a unit not made by endingAudioUnit, is ignored.
	auto* ending = dynamic_cast<EndingAudioUnit*> (unit);
	if (!ending)
		return;
	// Fixed before queueing, so time spent in the queue counts: with 500 ms asked and a job
	// starting 200 ms late, it sleeps 300 ms. If the time has passed, it does not sleep.
	const auto due = std::chrono::steady_clock::now () + after;
	endsQueue ().post ([keep = StrongRef<AUAudioUnit>::retain (ending), ending, due, notice] {
		std::this_thread::sleep_until (due);
		// The flag is set before the notice, so a host reacting to it already finds the unit dead.
		ending->end ();
		NSLog (kExtensionEndedLine, static_cast<void*> (ending));
		// Holds only a plain pointer, so whoever runs it must own `keep` too. With `times` 3 the
		// notices follow one another without a pause; with 0 none is posted.
		auto post = [ending, notice] {
			for (unsigned i = 0; i < notice.times; ++i)
				NSNotificationCenter::defaultCenter ().postNotificationName (kAudioComponentInstanceInvalidationNotification, ending);
		};
		if (notice.after.count () == 0)
			return post ();
		// A notice that comes later is waited for on a thread of its own, so
		// that other units' ends stay on time.
		std::thread ([keep, post, after = notice.after] {
			std::this_thread::sleep_for (after);
			post ();
		}).detach ();
	});
}

} // namespace platform
