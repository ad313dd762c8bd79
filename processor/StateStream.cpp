#include "processor/StateStream.h"
#include "processor/LogLines.h"

#include "OstrelPlatform/Foundation/NSLog.h"

#include "base/source/fstreamer.h"

#include <algorithm>
#include <optional>

namespace tavok {

using namespace Steinberg;

namespace {

// A length field is trusted only as far as the stream really delivers bytes.
constexpr int32 kReadChunk = 64 * 1024;

} // namespace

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

bool writeEdits (IBStream* state, const std::vector<uint8_t>& edits)
{
	int32 written = 0;
	return edits.empty () || (state->write (const_cast<uint8_t*> (edits.data ()), static_cast<int32> (edits.size ()), &written) == kResultOk &&
	                          written == static_cast<int32> (edits.size ()));
}

// Something else after the archive, however short, is ignored, and said so:
// the state itself is whole.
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

} // namespace tavok
