#include "processor/UnitPresence.h"

#include "OstrelPlatform/CoreFoundation/CFRunLoop.h"
#include "OstrelPlatform/Foundation/NSThread.h"

#include <atomic>
#include <thread>

namespace tavok {

namespace {

// Hosts read every parameter right after a restore and send back what they
// read (Ardour 7), and read the parameter list once, right after
// initialize: until the unit is here the controller has no rack values and
// no presets to answer. A unit on its way usually comes within
// milliseconds, and a short wait makes those first reads right. A cold
// extension launch on a busy Mac takes a second or more, and one that hangs
// never comes: every instance of a project opened then would wait in turn.
// So all waits of the module share one budget of time spent waiting: a
// project's instances wait about once in all, however many there are, and
// the budget is whole again once nobody has asked to wait for a while (the
// next project). Nothing is lost past it: the state stays pending, what is
// done meanwhile is kept, and the host is told of the rack's values when
// they come.
constexpr auto kWaitBudget = std::chrono::seconds (1);
constexpr auto kBudgetRenewsAfter = std::chrono::seconds (5);
// The slice the main run loop turns in while the main thread waits: short,
// so a unit that came is taken in at once.
constexpr platform::CFTimeInterval kRunLoopSlice = 0.01;

/** The module's waits, under bridgeMutex. */
struct SharedWait
{
	std::chrono::steady_clock::duration left = kWaitBudget;
	std::chrono::steady_clock::time_point lastAsked {};

	/** When a wait asked for now must end at the latest. */
	std::chrono::steady_clock::time_point ask (std::chrono::steady_clock::time_point now)
	{
		if (lastAsked == std::chrono::steady_clock::time_point () || now - lastAsked > kBudgetRenewsAfter)
			left = kWaitBudget;
		lastAsked = now;
		return now + left;
	}
	void spent (std::chrono::steady_clock::duration waited)
	{
		left = waited < left ? left - waited : std::chrono::steady_clock::duration::zero ();
	}
};

SharedWait& sharedWait ()
{
	// Plain values: nothing to free when the module is unloaded.
	static SharedWait wait;
	return wait;
}

} // namespace

uint64_t UnitPresence::request ()
{
	if (current == State::notAsked)
		current = State::askedFor;
	else if (current == State::gone)
		current = State::away;
	else
		return 0;
	return ++requestNumber;
}

bool UnitPresence::arrived (uint64_t request, platform::AUAudioUnit* unit)
{
	if (request != requestNumber || !onItsWay ())
		return false;
	if (unit)
	{
		audioUnit = platform::StrongRef<platform::AUAudioUnit>::retain (unit);
		current = State::here;
		++unitGeneration;
		comeback.unitArrived ();
	}
	else
		current = current == State::away ? State::gone : State::notAsked;
	arrival.notify_all ();
	return true;
}

platform::StrongRef<platform::AUAudioUnit> UnitPresence::wentAway (uint64_t generation,
                                                                  const std::function<std::vector<AwayEdit> ()>& valuesShown)
{
	if (!holds (generation))
		return nullptr;
	// The state it last gave or took, kept as a restore's is, then what was
	// done since, before anything done from now on.
	if (!pendingArchive ())
		keepPending (lastState (), lastArchive ());
	hadWhenGone = EditsWhileAway::onceEach (hadWhenGone, sinceLastState (valuesShown));
	editsSinceState.take ();
	current = State::gone;
	return std::move (audioUnit);
}

std::vector<AwayEdit> UnitPresence::takeWhileAway ()
{
	std::vector<AwayEdit> edits = EditsWhileAway::onceEach (hadWhenGone, editsWhileAway.take ());
	hadWhenGone.clear ();
	return edits;
}

void UnitPresence::replaceWhileAway (const std::vector<AwayEdit>& edits)
{
	hadWhenGone.clear ();
	editsWhileAway.replaceWith (edits);
}

bool UnitPresence::giveUp ()
{
	if (current != State::gone)
		return false;
	current = State::givenUp;
	return true;
}

bool UnitPresence::initialize ()
{
	if (current != State::givenUp)
		return false;
	current = State::gone;
	return true;
}

std::vector<AwayEdit> UnitPresence::sinceLastState (const std::function<std::vector<AwayEdit> ()>& valuesShown) const
{
	// After the state it last gave or took: what was done since, in order.
	// With no such state, what the controller shows (the unit's own defaults
	// and everything done to them).
	if (lastState () || pendingState ())
		return editsSinceState.kept ();
	std::vector<AwayEdit> edits = valuesShown ();
	for (const AwayEdit& edit : editsSinceState.kept ())
		edits.push_back (edit);
	return edits;
}

void UnitPresence::waitForUnit (std::unique_lock<std::mutex>& bridgeLock)
{
	if (!onItsWay () || MainQueueTask::running ())
		return;
	const auto start = std::chrono::steady_clock::now ();
	const auto waitEnds = sharedWait ().ask (start);
	if (!platform::NSThread::isMainThread ())
		arrival.wait_until (bridgeLock, waitEnds, [this] { return !onItsWay (); });
	else
	{
		// The unit's completion may need this very thread (it may come
		// through the main queue): blocking here would hold it off.
		while (onItsWay () && std::chrono::steady_clock::now () < waitEnds)
		{
			bridgeLock.unlock ();
			const platform::CFRunLoopRunResult result =
			    platform::CFRunLoopRunInMode (platform::kCFRunLoopDefaultMode, kRunLoopSlice, true);
			bridgeLock.lock ();
			// A loop that cannot turn here (a wait inside a main-queue task,
			// around which another wait may turn it) does not wait: a unit
			// that comes through the main queue could not come meanwhile.
			if (result == platform::kCFRunLoopRunFinished)
				break;
		}
	}
	sharedWait ().spent (std::chrono::steady_clock::now () - start);
}

void UnitPresence::rememberState (platform::NSDictionary* state, platform::StrongRef<platform::NSData> fromArchive)
{
	lastKnown = platform::StrongRef<platform::NSDictionary>::retain (state);
	lastKnownArchive = std::move (fromArchive);
}

void UnitPresence::keepPending (platform::NSDictionary* state, platform::StrongRef<platform::NSData> fromArchive)
{
	pending = platform::StrongRef<platform::NSDictionary>::retain (state);
	archive = std::move (fromArchive);
}

void UnitPresence::dropPending ()
{
	pending = nullptr;
	archive = nullptr;
}

namespace {

// The main queue is serial: one thread at a time runs its tasks (the host's
// UI thread while it lends its loop, else one of the platform's). No
// thread_local, which would outlive the module in threads of the platform's.
std::atomic<int> mainQueueTasks {0};
std::atomic<std::thread::id> mainQueueRunner {};

} // namespace

UnitPresence::MainQueueTask::MainQueueTask ()
{
	if (mainQueueTasks.fetch_add (1) == 0)
		mainQueueRunner = std::this_thread::get_id ();
}

UnitPresence::MainQueueTask::~MainQueueTask ()
{
	if (mainQueueTasks.fetch_sub (1) == 1)
		mainQueueRunner = std::thread::id ();
}

bool UnitPresence::MainQueueTask::running ()
{
	return mainQueueTasks.load () > 0 && mainQueueRunner.load () == std::this_thread::get_id ();
}

void UnitPresence::renewWaitBudget (std::lock_guard<std::mutex>&)
{
	sharedWait () = SharedWait ();
}

} // namespace tavok
