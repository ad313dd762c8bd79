/*
 * Serves IBStream from a growing byte vector, with one position shared by read, write, seek and
 * tell. It can imitate awkward streams: `writeLimit` cuts writes short, and `shortReadFails` turns
 * a short read into a failure code. A cut transfer still moves the bytes that fit and advances the
 * position by them.
 */
#include "host/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace host {

using namespace Steinberg;

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
	if (numBytesRead)
		*numBytesRead = 0;
	if (numBytes < 0 || (numBytes > 0 && !buffer))
		return kInvalidArgument;
	// A seek may have left the position past the end, where a plain subtraction would wrap around;
	// such a read gets 0 bytes.
	const size_t available = position < bytes.size () ? bytes.size () - position : 0;
	const size_t count = std::min (available, static_cast<size_t> (numBytes));
	if (count > 0)
		std::memcpy (buffer, bytes.data () + position, count);
	position += count;
	if (numBytesRead)
		*numBytesRead = static_cast<int32> (count);
	if (shortReadFails && count < static_cast<size_t> (numBytes))
		return kResultFalse;
	return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
	if (numBytesWritten)
		*numBytesWritten = 0;
	if (numBytes < 0 || (numBytes > 0 && !buffer))
		return kInvalidArgument;
	size_t count = static_cast<size_t> (numBytes);
	// With a limit of 10 and the position at 8, a write of 4 stores 2 bytes and returns
	// kResultFalse.
	const bool limited = position + count > writeLimit;
	if (limited)
		count = position < writeLimit ? writeLimit - position : 0;
	try
	{
		// Growing fills a gap left by a seek with zeros. If it throws, contents and position are
		// unchanged.
		if (position + count > bytes.size ())
			bytes.resize (position + count);
	}
	catch (...)
	{
		return kOutOfMemory;
	}
	if (count > 0)
		std::memcpy (bytes.data () + position, buffer, count);
	position += count;
	if (numBytesWritten)
		*numBytesWritten = static_cast<int32> (count);
	return limited ? kResultFalse : kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
	int64 base = 0;
	switch (mode)
	{
		case kIBSeekSet: base = 0; break;
		case kIBSeekCur: base = static_cast<int64> (position); break;
		case kIBSeekEnd: base = static_cast<int64> (bytes.size ()); break;
		default: return kInvalidArgument;
	}
	// The first test keeps base + pos from overflowing; a negative pos cannot overflow, as base is
	// at least 0. From the end of 10 bytes, -4 gives position 6 and -11 is refused.
	if ((pos > 0 && base > std::numeric_limits<int64>::max () - pos) || base + pos < 0)
		return kInvalidArgument;
	position = static_cast<size_t> (base + pos);
	if (result)
		*result = static_cast<int64> (position);
	return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
	if (!pos)
		return kInvalidArgument;
	*pos = static_cast<int64> (position);
	return kResultOk;
}

tresult PLUGIN_API MemoryStream::queryInterface (const TUID iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	QUERY_INTERFACE (iid, obj, FUnknown::iid, IBStream)
	QUERY_INTERFACE (iid, obj, IBStream::iid, IBStream)
	*obj = nullptr;
	return kNoInterface;
}

} // namespace host
