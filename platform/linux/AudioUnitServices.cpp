// Where audio units come from here: components registered in this process
// or found in extension libraries, made on the services' queue.
#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"

#include "ComponentRegistry.h"
#include "EndingAudioUnit.h"
#include "Queues.h"

#include "OstrelPlatform/dispatch/dispatch.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

namespace {

/** When units arrive. A real system decides this itself; tests that must
    meet every order of a unit's arrival and a host's calls set
    OSTREL_TEST_UNIT_ARRIVAL (read at each request): "inline" (before the
    request returns), a number of milliseconds after the request, "main"
    or "main:N" (made on the services queue, N milliseconds after the
    request, and handed over through the main queue, as a system may: the
    completion then needs the main thread to turn its run loop), or "never"
    (an extension that hangs: the completion is kept, and never called).
    Unset, units come as soon as the services queue has made them.
    OSTREL_TEST_UNIT_ENDS=MS (read at each request too): the unit runs in an
    extension's process that goes away MS milliseconds after the unit came
    (its blocks then answer kAudioComponentErr_InstanceInvalidated, its
    full state is nil, and the invalidation notice is posted on a thread of
    the platform's); "MS:N": only the first N units asked for so end (a
    process whose setting cannot change, such as a host's).
    OSTREL_TEST_UNIT_END_NOTICE=MS, or MSxN: the invalidation notice comes
    MS milliseconds after the end (the system posts it when it likes, and
    host calls meet the dead unit meanwhile), N times (the header warns
    that it may come more than once). The end itself is logged ("audio-unit
    extension of 0x… ended"), so a test can act between it and its notice. */
struct Arrival
{
	bool inlined = false;
	bool never = false;
	bool throughMainQueue = false;
	std::chrono::milliseconds delay {0};
	std::optional<std::chrono::milliseconds> endsAfter;
	EndNotice notice;

	static Arrival forTests ()
	{
		Arrival chosen;
		if (const char* ends = std::getenv ("OSTREL_TEST_UNIT_ENDS"); ends && *ends)
		{
			char* rest = nullptr;
			const auto milliseconds = std::chrono::milliseconds (std::strtoul (ends, &rest, 10));
			static std::atomic<unsigned long> ended {0};
			const bool counted = rest && *rest == ':';
			if (!counted || ended.fetch_add (1) < std::strtoul (rest + 1, nullptr, 10))
				chosen.endsAfter = milliseconds;
		}
		if (const char* notice = std::getenv ("OSTREL_TEST_UNIT_END_NOTICE"); notice && *notice)
		{
			char* rest = nullptr;
			chosen.notice.after = std::chrono::milliseconds (std::strtoul (notice, &rest, 10));
			if (rest && *rest == 'x')
				chosen.notice.times = static_cast<unsigned> (std::strtoul (rest + 1, nullptr, 10));
		}
		const char* setting = std::getenv ("OSTREL_TEST_UNIT_ARRIVAL");
		if (!setting || !*setting)
			return chosen;
		if (std::strcmp (setting, "inline") == 0)
			chosen.inlined = true;
		else if (std::strcmp (setting, "never") == 0)
			chosen.never = true;
		else if (std::strncmp (setting, "main", 4) == 0)
		{
			chosen.throughMainQueue = true;
			if (setting[4] == ':')
				chosen.delay = std::chrono::milliseconds (std::strtoul (setting + 5, nullptr, 10));
		}
		else
			chosen.delay = std::chrono::milliseconds (std::strtoul (setting, nullptr, 10));
		return chosen;
	}
};

StrongRef<AUAudioUnit> make (const AudioComponentDescription& description, const Arrival& arrival, StrongRef<NSError>& error)
{
	StrongRef<AUAudioUnit> unit = ComponentRegistry::shared ().instantiate (description, error);
	return arrival.endsAfter ? endingAudioUnit (std::move (unit)) : unit;
}

void deliver (const StrongRef<AUAudioUnit>& unit, const StrongRef<NSError>& error, const Arrival& arrival,
              const AUAudioUnitInstantiationHandler& handler)
{
	if (handler)
		handler (unit.get (), error.get ());
	if (unit && arrival.endsAfter)
		scheduleEnd (unit.get (), *arrival.endsAfter, arrival.notice);
}

void instantiate (const AudioComponentDescription& description, const Arrival& arrival, const AUAudioUnitInstantiationHandler& handler)
{
	StrongRef<NSError> error;
	StrongRef<AUAudioUnit> unit = make (description, arrival, error);
	deliver (unit, error, arrival, handler);
}

} // namespace

void AUAudioUnit::instantiateWithComponentDescription (AudioComponentDescription description,
                                                       AudioComponentInstantiationOptions /*options*/,
                                                       AUAudioUnitInstantiationHandler completionHandler)
{
	const Arrival arrival = Arrival::forTests ();
	if (arrival.inlined)
		return instantiate (description, arrival, completionHandler);
	if (arrival.never)
	{
		// Held as a hung extension holds it: what it keeps alive stays alive.
		static std::mutex& mutex = *new std::mutex;
		static std::vector<AUAudioUnitInstantiationHandler>& hung = *new std::vector<AUAudioUnitInstantiationHandler>;
		std::lock_guard<std::mutex> lock (mutex);
		hung.push_back (std::move (completionHandler));
		return;
	}
	// Due when asked for, so that many requests made together arrive together.
	const auto due = std::chrono::steady_clock::now () + arrival.delay;
	servicesQueue ().post ([description, due, arrival, handler = std::move (completionHandler)] {
		std::this_thread::sleep_until (due);
		if (!arrival.throughMainQueue)
			return instantiate (description, arrival, handler);
		StrongRef<NSError> error;
		StrongRef<AUAudioUnit> unit = make (description, arrival, error);
		dispatch_async (dispatch_get_main_queue (), [unit, error, arrival, handler] { deliver (unit, error, arrival, handler); });
	});
}

void AUAudioUnit::registerSubclass (AUAudioUnitFactory factory, AudioComponentDescription description,
                                    std::string name, UInt32 version)
{
	ComponentRegistry::shared ().add (std::move (factory), description, std::move (name), version);
}

void AUAudioUnit::requestViewControllerWithCompletionHandler (AUViewControllerHandler handler)
{
	servicesQueue ().post ([self = StrongRef<AUAudioUnit>::retain (this), handler = std::move (handler)] {
		StrongRef<NSViewController> controller = self->makeViewController ();
		if (handler)
			handler (controller.get ());
	});
}

} // namespace platform
