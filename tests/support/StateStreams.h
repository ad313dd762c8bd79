// Component states as the module writes them (a 32-bit little-endian length,
// then a keyed archive), and saving and restoring them as a host does.
#pragma once

#include "host/MemoryStream.h"
#include "host/Plugin.h"

#include "OstrelPlatform/Foundation/NSKeyedArchiver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace testing_support {

inline std::vector<uint8_t> archiveOf (platform::NSObject* object)
{
	platform::NSError* error = nullptr;
	platform::StrongRef<platform::NSData> data = platform::NSKeyedArchiver::archivedDataWithRootObject (object, false, &error);
	return data ? std::vector<uint8_t> (data->bytes (), data->bytes () + data->length ()) : std::vector<uint8_t> {};
}

/** A state stream whose length field says `claimedLength`. */
inline std::vector<uint8_t> stream (const std::vector<uint8_t>& archive, uint32_t claimedLength)
{
	std::vector<uint8_t> bytes = {static_cast<uint8_t> (claimedLength), static_cast<uint8_t> (claimedLength >> 8),
	                              static_cast<uint8_t> (claimedLength >> 16), static_cast<uint8_t> (claimedLength >> 24)};
	bytes.insert (bytes.end (), archive.begin (), archive.end ());
	return bytes;
}

/** The state stream of `object`'s archive. */
inline std::vector<uint8_t> stream (platform::NSObject* object)
{
	const auto archive = archiveOf (object);
	return stream (archive, static_cast<uint32_t> (archive.size ()));
}

inline std::vector<uint8_t> save (host::Plugin& plugin)
{
	host::MemoryStream out;
	EXPECT_EQ (plugin.component ()->getState (&out), Steinberg::kResultOk);
	return out.data ();
}

inline Steinberg::tresult restore (host::Plugin& plugin, const std::vector<uint8_t>& bytes)
{
	host::MemoryStream in (bytes);
	return plugin.component ()->setState (&in);
}

} // namespace testing_support
