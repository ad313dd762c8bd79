// When the platform delivers rack units, and when they end, for one scope
// (the platform reads OSTREL_TEST_UNIT_ARRIVAL at each request: "inline", a
// delay in milliseconds, "main", "main:N" or "never"; and OSTREL_TEST_UNIT_ENDS).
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

/** Units asked for within the scope end this many milliseconds after they
    came, as an extension whose process goes away (OSTREL_TEST_UNIT_ENDS). */
class UnitEnds
{
public:
	explicit UnitEnds (const char* milliseconds) { setenv ("OSTREL_TEST_UNIT_ENDS", milliseconds, 1); }
	~UnitEnds () { unsetenv ("OSTREL_TEST_UNIT_ENDS"); }
	UnitEnds (const UnitEnds&) = delete;
	UnitEnds& operator= (const UnitEnds&) = delete;
};

} // namespace testing_support
