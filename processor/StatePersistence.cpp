// Saving the rack's full state into the host's project and restoring it: a
// 32-bit little-endian length, then a keyed archive of the state dictionary.
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/HostCallScope.h"
#include "processor/LogLines.h"

#include "audiounit/BridgeMutex.h"
#include "audiounit/EditsTrailer.h"
#include "audiounit/MidiTranslation.h"

#include "OstrelPlatform/Foundation/NSKeyedArchiver.h"
#include "OstrelPlatform/Foundation/NSLog.h"
#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The stream's byte counts are signed 32-bit: larger archives cannot be written whole.
constexpr uint64_t kMaxArchiveLength = std::numeric_limits<int32>::max ();
// A length field is trusted only as far as the stream really delivers bytes.
constexpr int32 kReadChunk = 64 * 1024;

/** Reads exactly `length` bytes, growing the buffer only as bytes arrive. */
bool readArchive (IBStream& stream, uint32 length, std::vector<uint8_t>& bytes)
{
	while (bytes.size () < length)
	{
		const auto want = static_cast<int32> (std::min<uint64_t> (kReadChunk, length - bytes.size ()));
		const size_t at = bytes.size ();
		bytes.resize (at + static_cast<size_t> (want));
		int32 got = 0;
		// Cubase may answer a read past the end with kResultFalse and a short
		// count: only the count matters (taken as fatal, the user's state is lost).
		stream.read (bytes.data () + at, want, &got);
		if (got != want)
			return false;
	}
	return true;
}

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

/** What follows the archive: the edits made while the unit was away, if any. */
bool writeEdits (IBStream* state, const std::vector<uint8_t>& edits)
{
	int32 written = 0;
	return edits.empty () || (state->write (const_cast<uint8_t*> (edits.data ()), static_cast<int32> (edits.size ()), &written) == kResultOk &&
	                          written == static_cast<int32> (edits.size ()));
}

/** The edits after the archive, if the stream holds any; none where it ends
    there. Something else there, however short, is ignored, and said so: the
    state itself is whole. */
std::vector<AwayEdit> readEdits (IBStream& stream)
{
	uint8_t header[kEditsHeaderSize];
	int32 got = 0;
	stream.read (header, sizeof header, &got);
	// Only the count matters (a host may answer a short read with kResultFalse).
	if (got <= 0)
		return {};
	const std::optional<size_t> count = got == static_cast<int32> (sizeof header) ? editsCount (header) : std::nullopt;
	std::vector<uint8_t> records (count ? *count * kEditSize : 0);
	got = 0;
	if (count && stream.read (records.data (), static_cast<int32> (records.size ()), &got) == kResultOk &&
	    got == static_cast<int32> (records.size ()))
		if (std::optional<std::vector<AwayEdit>> edits = decodeEdits (records.data (), *count))
			return *edits;
	platform::NSLog (logline::kEditsIgnored);
	return {};
}

/** `first` then `then`, each parameter and the program once, in the order made. */
std::vector<AwayEdit> onceEach (const std::vector<AwayEdit>& first, const std::vector<AwayEdit>& then)
{
	std::vector<AwayEdit> all = first;
	all.insert (all.end (), then.begin (), then.end ());
	EditsWhileAway ordered;
	ordered.replaceWith (all);
	return ordered.kept ();
}

/** Writes the state stream: the archive's length, then the archive. */
bool writeArchive (IBStream* state, const platform::NSData& archive)
{
	if (archive.length () > kMaxArchiveLength)
		return false;
	IBStreamer streamer (state, kLittleEndian);
	if (!streamer.writeInt32u (static_cast<uint32> (archive.length ())))
		return false;
	const auto length = static_cast<int32> (archive.length ());
	return length == 0 || streamer.writeRaw (const_cast<uint8_t*> (archive.bytes ()), length) == length;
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
				edits = onceEach (presence.sinceLastState ([this] { return rackValues.shown (); }), presence.editsWhileAway.kept ());
			}
		}
		else
			// And what was done since, after it (after an empty state when
			// there was neither a unit nor a restore).
			edits = presence.editsWhileAway.kept ();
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
		presence.editsWhileAway.replaceWith (edits);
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
				presence.editsWhileAway.replaceWith ({});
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
