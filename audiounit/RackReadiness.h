// How far a processor has come with its rack unit, and what the controller
// answers meanwhile: the one place that decides when the rack is ready.
//
// An instance goes through these stages (README, "When the rack is ready"):
//   unit:     notAsked -> onItsWay -> here        (back to notAsked when an
//             instantiation ends without a unit, initialize asking again, or
//             when the unit goes away, a new one being asked for at once)
//   absence:  none -> stopped -> givenUp          (stopped from the moment
//             the system says the unit's extension ended, on whatever thread
//             it says so, until a successor is here; given up once the
//             successors asked for did not come; none again at initialize)
//   values:   placeholders -> rack -> hostTold    (back to placeholders at
//             initialize, until the unit's values are read in again)
//   programs: undecided -> listed | none          (back to undecided at terminate)
// Each unit that comes is the next generation: what belongs to one unit (the
// end of its render, its notice, its view controller) names it by that
// number, never by its address, which a successor may reuse.
//
// Locks, always taken in this order, never held while calling into the host:
//   1. bridgeMutex (module-wide): the unit stage, the unit, the pending state,
//      whether processing is active, the module's wait budget;
//   2. the processor's controllerMutex: the values and programs stages, the
//      factory-preset list;
//   3. the host outbox's own lock.
// The processor's editorMutex (the editor's link to the rack's view) is
// never taken with bridgeMutex or controllerMutex held, nor they with it;
// under it only the platform's view calls are made, whose own lock is the
// last of all (nothing is called out of the platform with it held).
// A wait for the unit gives bridgeMutex up while it waits.
#pragma once

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"
#include "OstrelPlatform/Foundation/NSArray.h"
#include "OstrelPlatform/Foundation/NSData.h"
#include "OstrelPlatform/Foundation/NSDictionary.h"

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>

namespace tavok {

class RackReadiness
{
public:
	//---Under bridgeMutex---
	enum class Unit
	{
		notAsked, // no instantiation under way and no unit
		onItsWay, // asked for (initialize); the completion has not come
		here,     // the completion brought a unit; it stays until it goes away
	};
	Unit unitStage () const { return stage; }
	/** The unit once it is here, else null. Set once, by the completion. */
	platform::AUAudioUnit* unit () const { return audioUnit.get (); }
	platform::StrongRef<platform::AUAudioUnit> unitReference () const { return audioUnit; }

	/** Whether to ask for a unit now: the request's number, or 0 for not.
	    Never while one is here or on its way: a second unit would replace
	    the first and lose its state. */
	uint64_t beginRequest ();
	/** The completion of request `request`: the unit (here) or none (asked
	    again at the next initialize, or on the comeback's ladder). Wakes
	    every wait. False for a request given up meanwhile: its unit is not
	    taken. */
	bool requestEnded (uint64_t request, platform::AUAudioUnit* arrived);
	/** Request `request` took too long: given up, as if it brought no unit;
	    whether it was still on its way. */
	bool giveUpRequest (uint64_t request);
	/** The unit here, or the one that comes next, counted from 1 (0: none yet). */
	uint64_t generation () const { return unitGeneration; }

	enum class Absence
	{
		none,    // no unit of this instance has gone away since its successor came
		stopped, // one went away; a successor is asked for, or will be
		givenUp, // the successors asked for did not come; initialize asks again
	};
	Absence absence = Absence::none;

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

	/** Its unit went away (its extension's process ended): no unit from
	    now on, until one is asked for again; the instance is stopped. */
	void unitWentAway ();
	/** The state the unit last gave (a save) or took (a restore), and its
	    archive: what the instance knows of the rack once the unit is gone. */
	void rememberState (platform::NSDictionary* state, platform::StrongRef<platform::NSData> fromArchive);
	platform::NSDictionary* lastState () const { return lastKnown.get (); }
	platform::StrongRef<platform::NSData> lastArchive () const { return lastKnownArchive; }

	/** A restored state the unit has not taken yet, and the archive it came
	    from (saved again as it came). Set by setState before it waits, so a
	    save during the wait keeps it; taken by the completion or a restore. */
	void keepPending (platform::NSDictionary* state, platform::StrongRef<platform::NSData> archive);
	void dropPending ();
	platform::NSDictionary* pendingState () const { return pending.get (); }
	platform::StrongRef<platform::NSData> pendingArchive () const { return archive; }

	/** Set by setActive: the unit is wired whenever it is here while this holds. */
	bool processing = false;

	//---Under the processor's controllerMutex---
	enum class Values
	{
		placeholders, // the rack parameters hold defaults: a read is a placeholder
		rack,         // they hold the rack's values (the completion, a restore, initialize)
		hostTold,     // and the host has since been told to read them
	};
	Values values = Values::placeholders;

	enum class Programs
	{
		undecided, // since initialize, nobody has read the parameters or units
		listed,    // the unit's factory presets are the program list (presetList)
		none,      // decided without a list: no presets, or no unit in time
	};
	Programs programs = Programs::undecided;
	/** The presets the programs stand for, in order, while listed. */
	platform::StrongRef<platform::NSArray> presetList;

private:
	Unit stage = Unit::notAsked;
	uint64_t requestNumber = 0;
	uint64_t unitGeneration = 0;
	platform::StrongRef<platform::AUAudioUnit> audioUnit;
	platform::StrongRef<platform::NSDictionary> pending;
	platform::StrongRef<platform::NSData> archive;
	platform::StrongRef<platform::NSDictionary> lastKnown;
	platform::StrongRef<platform::NSData> lastKnownArchive;
	std::condition_variable arrival;
};

} // namespace tavok
