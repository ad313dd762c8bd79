// Symbol visibility of the platform library: only what is marked here is its API.
#pragma once

#if defined(OSTREL_PLATFORM_BUILD)
#define PLATFORM_API __attribute__ ((visibility ("default")))
#else
#define PLATFORM_API
#endif
