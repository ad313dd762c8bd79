// Symbol visibility of the platform library: only what is marked here is its API.
#pragma once

#if defined(OSTREL_PLATFORM_BUILD)
#define OSTREL_PLATFORM_API __attribute__ ((visibility ("default")))
#else
#define OSTREL_PLATFORM_API
#endif
