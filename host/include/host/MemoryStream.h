// An in-memory IBStream, as hosts hand to getState and setState.
#pragma once

#include "host/HostObject.h"

#include "pluginterfaces/base/ibstream.h"

#include <cstdint>
#include <cstddef>
#include <vector>

namespace host {

class MemoryStream : public Steinberg::IBStream
{
public:
	MemoryStream () = default;
	explicit MemoryStream (std::vector<uint8_t> bytes) : bytes (std::move (bytes)) {}
	virtual ~MemoryStream () = default;

	/** Some hosts answer a read past the end with kResultFalse and a short
	    count instead of kResultOk; this makes the stream do the same. */
	void setShortReadFails (bool fails) { shortReadFails = fails; }
	/** A full medium: writes beyond `bytes` in total stop short and fail. */
	void setWriteLimit (size_t bytes) { writeLimit = bytes; }

	const std::vector<uint8_t>& data () const { return bytes; }
	void rewind () { position = 0; }

	Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes,
	                                    Steinberg::int32* numBytesRead) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes,
	                                     Steinberg::int32* numBytesWritten) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode,
	                                    Steinberg::int64* result) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) SMTG_OVERRIDE;

	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
	Steinberg::uint32 PLUGIN_API addRef () SMTG_OVERRIDE { return refs.add (); }
	Steinberg::uint32 PLUGIN_API release () SMTG_OVERRIDE { return refs.remove (); }

private:
	std::vector<uint8_t> bytes;
	size_t position = 0;
	bool shortReadFails = false;
	size_t writeLimit = SIZE_MAX;
	HostOwnedRefCount refs;
};

} // namespace host
