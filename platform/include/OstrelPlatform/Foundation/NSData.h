// Immutable bytes, as Foundation's NSData.
#pragma once

#include "OstrelPlatform/Foundation/NSObject.h"
#include "OstrelPlatform/Foundation/StrongRef.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Owns its bytes in a vector that no shown member changes after construction, so the pointer from
// bytes() holds for as long as the object is retained. The constructor is private: instances come
// from the two factories as counted references.
class OSTREL_PLATFORM_API NSData : public NSObject
{
public:
	static StrongRef<NSData> dataWithBytes (const void* bytes, size_t length);
	static StrongRef<NSData> dataWithVector (std::vector<uint8_t> bytes);

	const uint8_t* bytes () const { return storage.data (); }
	size_t length () const { return storage.size (); }
	bool isEqualToData (const NSData& other) const { return storage == other.storage; }

	std::string description () const override;
	const char* className () const override;

private:
	explicit NSData (std::vector<uint8_t> bytes);
	std::vector<uint8_t> storage;
};

} // namespace platform
