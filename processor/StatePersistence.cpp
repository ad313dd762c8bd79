// Saving the rack's full state into the host's project and restoring it
// (the stream's bytes: StateStream).
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/HostCallScope.h"
#include "processor/LogLines.h"
#include "processor/StateStream.h"

#include "audiounit/BridgeMutex.h"
#include "audiounit/EditsTrailer.h"

#include "OstrelPlatform/Foundation/NSKeyedArchiver.h"
#include "OstrelPlatform/Foundation/NSLog.h"
#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

/** What to log when decoding ran out of memory: the decoder's own error,
    or one that says so, when even that can be made. */
platform::StrongRef<platform::NSError> outOfMemoryError (platform::StrongRef<platform::NSError> error)
{
	if (error)
		return error;
	try
	{
		return platform::NSError::errorWithDomain ("NSPOSIXErrorDomain", ENOMEM, "out of memory");
	}
	catch (...)
	{
		return nullptr;
	}
}

} // namespace

tresult PLUGIN_API OstrelVST3BridgeProcessor::getState (IBStream* state)
{
	const HostCallScope alive (this);
	renderBridge.threads ().noteControl ();
	if (!state)
		return kResultFalse;
	takeInWhatTheAudioThreadSaw ();
	platform::StrongRef<platform::NSData> archive;
	platform::StrongRef<platform::NSDictionary> fullState;
	std::vector<AwayEdit> edits;
	// Where what was done to the unit stood when it gave its state: what
	// was done before is in it.
	std::optional<uint32_t> stateMark;
	{
		// The rack is asked under the lock its restores and program changes
		// take: a save on another thread (an autosave) is one whole state,
		// never half of the one before and half of the next.
		std::unique_lock<std::mutex> lock (bridgeMutex);
		// The state the host gave last, which the rack has not taken (no unit
		// yet, one that could not take it, or one that went away), as it came.
		archive = presence.pendingArchive ();
		platform::AUAudioUnit* unit = presence.unit ();
		if (!archive && unit)
		{
			if (rackValues.giveEditsWhileAway (unit))
				rackValues.changed (unit);
			rackValues.handChangesInFlight (unit);
			const uint32_t mark = presence.editsSinceState.mark ();
			fullState = unit->fullState ();
			if (fullState)
				stateMark = mark;
			else
			{
				// A unit whose extension has gone (the system has yet to say
				// so) answers nothing: what the instance knew is saved
				// instead, the state it last gave or took and what was done
				// since, or all it had.
				archive = presence.lastArchive ();
				edits = EditsWhileAway::onceEach (presence.sinceLastState ([this] { return rackValues.shown (); }), presence.keptWhileAway ());
			}
		}
		else
			// And what was done since, after it (after an empty state when
			// there was neither a unit nor a restore).
			edits = presence.keptWhileAway ();
	}
	if (!archive)
	{
		if (!fullState)
			fullState = platform::NSDictionary::dictionary ();
		platform::NSError* archiveError = nullptr;
		try
		{
			archive = platform::NSKeyedArchiver::archivedDataWithRootObject (fullState.get (), false, &archiveError);
		}
		catch (...)
		{
			archive = nullptr;
		}
		platform::StrongRef<platform::NSError> error = platform::StrongRef<platform::NSError>::adopt (archiveError);
		if (!archive)
		{
			platform::NSLog (logline::kArchiveFailed, static_cast<const platform::NSObject*> (error.get ()));
			return kResultFalse;
		}
		// What the unit gave: kept, should it go away, with what is done from now on.
		std::lock_guard<std::mutex> lock (bridgeMutex);
		if (stateMark && presence.unit () && !presence.pendingArchive ())
		{
			presence.rememberState (fullState.get (), archive);
			presence.editsSinceState.forgetUpTo (*stateMark);
		}
	}
	// Bypassed, the state says so after the edits (unbypassed, it is as it was).
	if (renderBridge.bypass ().isWanted ())
		edits.push_back (AwayEdit {kBypassParameterId, 1.0});
	const bool written = writeArchive (state, *archive) && writeEdits (state, encodeEdits (edits));
	// The host may be told of the rack's values now that its call is done.
	deliverToHost ();
	return written ? kResultOk : kResultFalse;
}

tresult PLUGIN_API OstrelVST3BridgeProcessor::setState (IBStream* state)
{
	const HostCallScope alive (this);
	renderBridge.threads ().noteControl ();
	if (!state)
		return kResultFalse;
	IBStreamer streamer (state, kLittleEndian);
	uint32 length = 0;
	if (!streamer.readInt32u (length) || length > kMaxArchiveLength)
		return kResultFalse;
	std::vector<uint8_t> bytes;
	platform::StrongRef<platform::NSData> archive;
	platform::StrongRef<platform::NSObject> decoded;
	platform::NSError* unarchiveError = nullptr;
	try
	{
		if (!readArchive (*state, length, bytes))
			return kResultFalse;
		archive = platform::NSData::dataWithVector (std::move (bytes));
		decoded = platform::NSKeyedUnarchiver::unarchiveTopLevelObjectWithData (archive.get (), &unarchiveError);
	}
	catch (...)
	{
		// Out of memory for the archive or what it decodes to.
		platform::StrongRef<platform::NSError> error = platform::StrongRef<platform::NSError>::adopt (unarchiveError);
		platform::NSLog (logline::kUnarchiveFailed, static_cast<const platform::NSObject*> (outOfMemoryError (error).get ()));
		return kResultFalse;
	}
	platform::StrongRef<platform::NSError> error = platform::StrongRef<platform::NSError>::adopt (unarchiveError);
	auto* dictionary = dynamic_cast<platform::NSDictionary*> (decoded.get ());
	if (!dictionary)
	{
		platform::NSLog (logline::kUnarchiveFailed, static_cast<const platform::NSObject*> (error.get ()));
		return kResultFalse;
	}
	std::vector<AwayEdit> edits = readEdits (*state);
	// The bypass the state was saved with (off where it says nothing), on the controller and in the blocks.
	bool bypassed = false;
	edits.erase (std::remove_if (edits.begin (), edits.end (),
	                             [&bypassed] (const AwayEdit& edit) {
		                             if (edit.id != kBypassParameterId)
			                             return false;
		                             bypassed = edit.value == 1;
		                             return true;
	                             }),
	             edits.end ());
	renderBridge.bypass ().want (bypassed);
	{
		std::lock_guard<std::mutex> lock (controllerMutex);
		if (Parameter* bypass = initialized ? getParameterObject (kBypassParameterId) : nullptr)
			bypass->setNormalized (bypassed ? 1.0 : 0.0);
	}
	if (dictionary->count () == 0 && edits.empty ())
		return kResultOk;
	takeInWhatTheAudioThreadSaw ();

	// An empty state (a save with neither a unit nor a restore) changes nothing but the edits after it.
	const bool hasState = dictionary->count () > 0;
	{
		std::unique_lock<std::mutex> lock (bridgeMutex);
		// The restore replaces what came before it: the host's changes still
		// on their way to the rack (dropped in the next process call), what
		// the rack reported and has yet to reach the controller, and a
		// process call under way (the restore waits for its end, and the
		// next renders silence until the rack has the restored state).
		{
			std::lock_guard<std::mutex> controllerLock (controllerMutex);
			programs.supersedeHostChangesInFlight ();
			programs.forgetHostSets ();
		}
		link->restores.fetch_add (1);
		std::unique_ptr<RenderBlocks> held = renderBridge.blocks ().hold ();
		presence.replaceWhileAway (edits);
		if (platform::AUAudioUnit* unit = presence.unit ())
		{
			const uint32_t mark = presence.editsSinceState.mark ();
			try
			{
				if (hasState)
					unit->setFullState (dictionary);
			}
			catch (...)
			{
				// The rack ran out of memory taking it: it keeps what it had.
				presence.replaceWhileAway ({});
				renderBridge.blocks ().publish (std::move (held));
				platform::NSLog (logline::kRestoreFailed);
				return kResultFalse;
			}
			if (hasState)
			{
				presence.dropPending ();
				presence.rememberState (dictionary, archive);
				presence.editsSinceState.forgetUpTo (mark);
			}
			// Rendering again before the edits: what a block brought
			// meanwhile was kept with them, and is taken in their order.
			renderBridge.blocks ().publish (std::move (held));
			rackValues.giveEditsWhileAway (unit);
			rackValues.changed (unit);
		}
		else
			renderBridge.blocks ().publish (std::move (held));
		if (!presence.unit () && hasState)
		{
			// Kept first, so that a save while this waits keeps it; the
			// unit takes it when it comes, within the wait or after it.
			presence.keepPending (dictionary, archive);
			presence.waitForUnit (lock);
		}
	}
	// The host's own thread, after its call: it is told of the restored values at once.
	deliverToHost ();
	return kResultOk;
}

} // namespace tavok
