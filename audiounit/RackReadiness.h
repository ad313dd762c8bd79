// What the controller answers before and after the rack's values are known:
// the stages of the rack parameters' values and of the program list.
//   values:   placeholders -> rack -> hostTold    (back to placeholders at
//             initialize, and when the unit goes away, until a unit's values
//             are read in again)
//   programs: undecided -> listed | none          (back to undecided at terminate)
// Where the unit itself stands is processor/UnitPresence's.
//
// Locks, always taken in this order, never held while calling into the host:
//   1. bridgeMutex (module-wide): the unit's presence (UnitPresence), the
//      unit, what is kept of the rack, the module's wait budget;
//   2. the processor's controllerMutex: these stages, the factory-preset list;
//   3. the host outbox's own lock.
// EditorLink's mutex (the editor's link to the rack's view) is
// never taken with bridgeMutex or controllerMutex held, nor they with it;
// under it only the platform's view calls are made, whose own lock is the
// last of all (nothing is called out of the platform with it held).
#pragma once

#include "OstrelPlatform/Foundation/NSArray.h"

namespace tavok {

class RackReadiness
{
public:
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
};

} // namespace tavok
