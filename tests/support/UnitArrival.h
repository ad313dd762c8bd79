// When the platform delivers rack units, and when they end, for one scope
// (the platform reads OSTREL_TEST_UNIT_ARRIVAL at each request: "inline", a
// delay in milliseconds, "main", "main:N" or "never"; and OSTREL_TEST_UNIT_ENDS).
#pragma once

#include <cstdlib>

namespace testing_support {

/** A platform test setting, set for the scope of the object. */
class TestSetting
{
public:
	TestSetting (const char* name, const char* value) : name (name) { setenv (name, value, 1); }
	~TestSetting () { unsetenv (name); }
	TestSetting (const TestSetting&) = delete;
	TestSetting& operator= (const TestSetting&) = delete;

private:
	const char* name;
};

class UnitArrival : public TestSetting
{
public:
	explicit UnitArrival (const char* setting) : TestSetting ("OSTREL_TEST_UNIT_ARRIVAL", setting) {}
};

/** Units asked for within the scope end this many milliseconds after they
    came, as an extension whose process goes away (OSTREL_TEST_UNIT_ENDS). */
class UnitEnds : public TestSetting
{
public:
	explicit UnitEnds (const char* milliseconds) : TestSetting ("OSTREL_TEST_UNIT_ENDS", milliseconds) {}
};

} // namespace testing_support
