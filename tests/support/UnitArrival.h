// When the platform delivers rack units, for one scope (the platform reads
// OSTREL_TEST_UNIT_ARRIVAL at each request: "inline", a delay in
// milliseconds, "main" or "main:N").
#pragma once

#include <cstdlib>

namespace testing_support {

class UnitArrival
{
public:
	explicit UnitArrival (const char* setting) { setenv ("OSTREL_TEST_UNIT_ARRIVAL", setting, 1); }
	~UnitArrival () { unsetenv ("OSTREL_TEST_UNIT_ARRIVAL"); }
	UnitArrival (const UnitArrival&) = delete;
	UnitArrival& operator= (const UnitArrival&) = delete;
};

} // namespace testing_support
