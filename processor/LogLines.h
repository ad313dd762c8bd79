// The plug-in's log lines: the texts the code writes with NSLog, and the
// prefixes tests and tools look for. The texts themselves are the plug-in's
// as users and support know them; change none without its readers.
#pragma once

namespace tavok::logline {

//---Instantiation and the rack's view controller---
/** The unit's instantiation completed: its address ("!!!11 0x…"), or "(null)" when no unit came. */
inline constexpr const char* kUnitArrived = "!!!11 %p";
inline constexpr const char* kUnitArrivedPrefix = "!!!11 ";
/** The rack's view controller was delivered: its address, or "(null)". */
inline constexpr const char* kViewControllerArrived = "!!!22 %p";
inline constexpr const char* kViewControllerArrivedPrefix = "!!!22 ";
/** The delivered view controller's view (its description), taken in on the main queue. */
inline constexpr const char* kViewControllerView = "%@";
/** A step of taking the unit in threw (out of memory): the step's name follows. */
inline constexpr const char* kTakeInFailed = "failed to take in the audio unit: %s";
inline constexpr const char* kTakeInFailedPrefix = "failed to take in the audio unit: ";
/** The unit's factory presets came after the host had read the parameter list. */
inline constexpr const char* kPresetsTooLate =
    "the rack's factory presets came after the host read the parameters: no program list until the plug-in is initialized again";
/** The program list could not be declared. */
inline constexpr const char* kPresetsOutOfMemory = "failed to declare the factory presets: out of memory";

//---Render wiring, in its order (each with the first error so far, or "(null)")---
/** An effect's input buses were formatted and enabled. */
inline constexpr const char* kInputBusesFormatted = "### 1 %@";
inline constexpr const char* kInputBusesFormattedPrefix = "### 1 ";
/** The output buses were formatted and enabled. */
inline constexpr const char* kOutputBusesFormatted = "### 2 %@";
inline constexpr const char* kOutputBusesFormattedPrefix = "### 2 ";
/** The render resources were allocated: the unit is wired. */
inline constexpr const char* kRenderResourcesAllocated = "### 3 %@";
inline constexpr const char* kRenderResourcesAllocatedPrefix = "### 3 ";

//---Host calls---
inline constexpr const char* kSetupProcessing = "SETUP PROCESSING";
/** setActive: the state, the set-up's rate and maximum block. */
inline constexpr const char* kSetActive = "SET ACTIVE %d %f %d";
inline constexpr const char* kSetActivePrefix = "SET ACTIVE ";
inline constexpr const char* kCreateView = "createView()";
/** The unit's extension went away; a new unit is asked for. */
inline constexpr const char* kUnitWentAway = "the rack's audio unit went away; bringing it back";
/** No unit came back after this many requests; the host may reload the plug-in. */
inline constexpr const char* kRackNotBack = "the rack's audio unit did not come back after %d requests; reload the plug-in to try again";
/** The processor is destroyed. */
inline constexpr const char* kDestroy = "DESTROY";
/** The host unloads the module while this many instances still wait for the system (their unit, or its view controller): it stays loaded for them. */
inline constexpr const char* kUnloadedWithUnitsOnTheirWay = "module unloaded while %d instances wait for their unit or its view; it stays loaded for them";
/** The host unloads the module while this many of its timers are still due: it stays loaded for them. */
inline constexpr const char* kUnloadedWithTimersPending = "module unloaded while %d of its timers are due; it stays loaded for them";

//---MIDI the audio thread dropped, logged at the next control call---
/** Messages of the rack's that VST 3 has no event for (system real-time and common, running status). */
inline constexpr const char* kMIDIWithoutEventDropped = "dropped %u MIDI messages from the rack that VST 3 has no event for";
/** SysEx messages (either way) longer than a block's room for them (its size follows). */
inline constexpr const char* kSysExDropped = "dropped %u SysEx messages that did not fit a block's %u bytes";

//---State---
/** getState: the rack's state could not be archived (the error follows); nothing was saved. */
inline constexpr const char* kArchiveFailed = "failed to archive auv3 state: %@";
inline constexpr const char* kArchiveFailedPrefix = "failed to archive auv3 state: ";
/** setState: the bytes are no state of this plug-in (the error follows); nothing changed. */
inline constexpr const char* kUnarchiveFailed = "failed to unarchive auv3 state: %@";
inline constexpr const char* kUnarchiveFailedPrefix = "failed to unarchive auv3 state: ";
/** setState: what follows the state's archive is no edits of this plug-in; the state is restored without it. */
inline constexpr const char* kEditsIgnored = "ignored what follows the auv3 state: not edits of this plug-in";
/** setState: the rack ran out of memory taking the state, and keeps what it had. */
inline constexpr const char* kRestoreFailed = "failed to restore the audio unit's state";

} // namespace tavok::logline
