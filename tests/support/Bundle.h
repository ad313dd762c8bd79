// Where the tests find the built module, and shortcuts to drive it as a host.
#pragma once

#include "host/Module.h"
#include "host/Plugin.h"

#include <memory>
#include <string>

namespace testing_support {

/** The bundle built with these tests. */
inline std::string bundlePath ()
{
	return OSTREL_TEST_BUNDLE;
}

inline std::unique_ptr<host::Module> loadBundle ()
{
	return host::Module::load (bundlePath ());
}

/** The four class names in registration order. */
inline const char* const kClassNames[] = {"Ostrel", "Ostrel FX", "Ostrel 16ch", "Ostrel FX 16ch"};

} // namespace testing_support
