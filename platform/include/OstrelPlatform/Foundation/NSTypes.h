// Foundation's scalar types and geometry.
#pragma once

#include <cstdint>

namespace platform {

using NSInteger = long;
using NSUInteger = unsigned long;
using BOOL = bool;
using OSStatus = int32_t;
using UInt8 = uint8_t;
using UInt32 = uint32_t;
using UInt64 = uint64_t;
using SInt64 = int64_t;
using Float64 = double;

// Both coordinates start at zero, so a default-made point is the origin.
struct CGPoint
{
	double x = 0;
	double y = 0;
};

struct CGSize
{
	double width = 0;
	double height = 0;
};

struct CGRect
{
	CGPoint origin;
	CGSize size;
};

// The braces fill members in declaration order, origin before size: CGRectMake (1, 2, 30, 40)
// gives origin.y 2 and size.width 30.
inline CGRect CGRectMake (double x, double y, double width, double height)
{
	return CGRect {{x, y}, {width, height}};
}

inline CGSize CGSizeMake (double width, double height)
{
	return CGSize {width, height};
}

} // namespace platform
