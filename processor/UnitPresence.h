// Whether the instance's rack unit is here, and what the instance keeps of
// the rack while it is not: the one object that owns the unit's states and
// every move between them (docs/design.md, "The unit's presence").
//
//   notAsked --request--> askedFor --arrived(unit)--> here
//   askedFor --arrived(none) | timedOut--> notAsked   (initialize asks again)
//   here --wentAway--> gone --request--> away --arrived(unit)--> here
//   away --arrived(none) | timedOut--> gone            (the ladder: asked again after a pause)
//   gone --giveUp--> givenUp --initialize--> gone      (then asked for again)
//
// Each unit that comes is the next generation: what belongs to one unit (the
// end of its render, its notice, its view controller) names it by that
// number, never by its address, which a successor may reuse. While no unit
// is here, what the host and the user do is kept for the one that comes
// (editsWhileAway), and what was done to a unit since the state it last gave
// or took (editsSinceState) is kept with that state, should it go away.
//
// Under bridgeMutex (see audiounit/RackReadiness.h for the lock order),
// except the journals, which any thread writes without a lock. A wait for
// the unit gives bridgeMutex up while it waits.
#pragma once

#include "processor/Comeback.h"
#include "processor/EditsWhileAway.h"

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"
#include "OstrelPlatform/Foundation/NSData.h"
#include "OstrelPlatform/Foundation/NSDictionary.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tavok {

class UnitPresence
{
public:
	enum class State
	{
		notAsked, // no unit, none on its way, none gone since initialize
		askedFor, // the first request is on its way
		here,     // the unit is here; it stays until it goes away
		gone,     // a unit went away and none is on its way (yet, or between the ladder's requests)
		away,     // a unit went away and a successor is on its way
		givenUp,  // the successors asked for did not come; initialize asks again
	};
	State state () const { return current; }
	/** Whether a request is on its way (askedFor, away). */
	bool onItsWay () const { return current == State::askedFor || current == State::away; }
	/** What the editor says of it: a unit went away (gone, away) or none will come (givenUp). */
	bool stopped () const { return current == State::gone || current == State::away; }

	/** The unit while it is here, else null. */
	platform::AUAudioUnit* unit () const { return audioUnit.get (); }
	platform::StrongRef<platform::AUAudioUnit> unitReference () const { return audioUnit; }
	/** The unit here, or the one that comes next, counted from 1 (0: none yet). */
	uint64_t generation () const { return unitGeneration; }
	/** Whether the unit of generation `generation` is the one here. */
	bool holds (uint64_t generation) const { return generation && generation == unitGeneration && current == State::here; }

	//---The moves---
	/** Whether to ask for a unit now (notAsked, gone): the request's number,
	    or 0 for not. Never while one is here or on its way: a second unit
	    would replace the first and lose its state. */
	uint64_t request ();
	/** The completion of request `request`: the unit (here) or none. Wakes
	    every wait. False for a request given up meanwhile: its unit is not
	    taken. */
	bool arrived (uint64_t request, platform::AUAudioUnit* unit);
	/** Request `request` took too long: given up, as if it brought no unit;
	    whether it was still on its way. */
	bool timedOut (uint64_t request) { return arrived (request, nullptr); }
	/** The system says the unit of generation `generation` went away: the
	    unit, taken out (null for a later unit, or a second notice). What it
	    had since its state is kept first (`valuesShown`: what the controller
	    shows, for a unit that never gave or took a state). */
	platform::StrongRef<platform::AUAudioUnit> wentAway (uint64_t generation,
	                                                     const std::function<std::vector<AwayEdit> ()>& valuesShown);
	/** The ladder ended: no successor will be asked for until initialize. Whether it was gone. */
	bool giveUp ();
	/** initialize: an instance that had given up asks again (whether it had). */
	bool initialize ();

	//---The ladder of requests in a gone unit's place (Comeback; any thread)---
	/** A unit went away (`unitEnded`), or a request in a gone one's place
	    brought none: what next (see Comeback::next). */
	Comeback::Next next (bool unitEnded, std::function<void ()> ask) { return comeback.next (unitEnded, std::move (ask)); }
	/** Whether a request now is one in a gone unit's place, and bounded. */
	bool comebackUnderWay () const { return comeback.underWay (); }
	void boundRequest (std::function<void ()> failed) { comeback.bound (std::move (failed)); }
	int requestsSinceGone () const { return comeback.attemptsMade (); }
	/** initialize (outside bridgeMutex: it cancels timers): the ladder starts
	    afresh, and nothing it planned runs. */
	void restartLadder () { comeback.restart (); }
	/** The processor goes: nothing the ladder planned runs. */
	void stop () { comeback.stop (); }

	//---Waiting for a unit on its way---
	/** Host threads that need the rack's answers (a restore, the first read
	    of the parameter list) wait here for a unit on its way, within a
	    budget all the module's waits share (see the definition). On the main
	    thread the wait turns the main run loop, as the unit may come through
	    it: what the main queue runs meanwhile may call into the processor (no
	    lock is held then). */
	void waitForUnit (std::unique_lock<std::mutex>& bridgeLock);
	/** The module is loaded: its waits have the whole budget. */
	static void renewWaitBudget (std::lock_guard<std::mutex>& bridgeLock);

	/** For the scope of a task of the main queue's (on the main thread, or
	    a thread of the platform's that runs the queue where no host lends
	    its loop): the main queue is serial, so a unit it brings cannot come
	    while the task runs, however the run loop turns, and no wait waits. */
	class MainQueueTask
	{
	public:
		MainQueueTask ();
		~MainQueueTask ();
		MainQueueTask (const MainQueueTask&) = delete;
		MainQueueTask& operator= (const MainQueueTask&) = delete;
		/** Whether one is running on this thread. */
		static bool running ();
	};

	//---What is kept of the rack---
	/** The state the unit last gave (a save) or took (a restore), and its
	    archive: what the instance knows of the rack once the unit is gone. */
	void rememberState (platform::NSDictionary* state, platform::StrongRef<platform::NSData> fromArchive);
	platform::NSDictionary* lastState () const { return lastKnown.get (); }
	platform::StrongRef<platform::NSData> lastArchive () const { return lastKnownArchive; }

	/** A restored state no unit has taken yet, and the archive it came from
	    (saved again as it came). Set by setState before it waits, so a save
	    during the wait keeps it; taken by the unit that comes, or a restore. */
	void keepPending (platform::NSDictionary* state, platform::StrongRef<platform::NSData> archive);
	void dropPending ();
	platform::NSDictionary* pendingState () const { return pending.get (); }
	platform::StrongRef<platform::NSData> pendingArchive () const { return archive; }

	/** What the rack had beyond the state it last gave or took (all it had,
	    where there is none: `valuesShown` first), in order. */
	std::vector<AwayEdit> sinceLastState (const std::function<std::vector<AwayEdit> ()>& valuesShown) const;

	/** What the rack had when its unit went away (beyond the state kept),
	    then what was done while no unit was here (or wired), in order: for
	    saves, and for the unit that comes, which takes them. A restore
	    replaces them. */
	std::vector<AwayEdit> keptWhileAway () const { return EditsWhileAway::onceEach (hadWhenGone, editsWhileAway.kept ()); }
	std::vector<AwayEdit> takeWhileAway ();
	void replaceWhileAway (const std::vector<AwayEdit>& edits);

	/** What is done while no unit is here (or wired), as it is done (any thread, the audio thread's included). */
	EditsWhileAway editsWhileAway;
	/** What was done to the unit since the state it last gave or took. */
	EditsWhileAway editsSinceState;

	/** Set by setActive: the unit is wired whenever it is here while this holds. */
	bool processing = false;

private:
	State current = State::notAsked;
	uint64_t requestNumber = 0;
	uint64_t unitGeneration = 0;
	platform::StrongRef<platform::AUAudioUnit> audioUnit;
	platform::StrongRef<platform::NSDictionary> pending;
	platform::StrongRef<platform::NSData> archive;
	platform::StrongRef<platform::NSDictionary> lastKnown;
	platform::StrongRef<platform::NSData> lastKnownArchive;
	// Kept apart from editsWhileAway, which threads write meanwhile without a lock.
	std::vector<AwayEdit> hadWhenGone;
	std::condition_variable arrival;
	Comeback comeback;
};

} // namespace tavok
