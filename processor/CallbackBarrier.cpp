#include "processor/CallbackBarrier.h"

#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/ProcessorLink.h"

#include "OstrelPlatform/Foundation/NSThread.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace tavok {

namespace {

// Only the main thread turns the run loop, so only its calls raise the
// barrier, and only it keeps what is owed: no thread_local, which would
// outlive the module in threads of the platform's. (Which thread is the
// main one may change on Linux, as hosts lend and take back their loops.)
std::atomic<int> depth {0};
std::mutex owedMutex;
std::vector<std::shared_ptr<ProcessorLink>>* owed = nullptr;

} // namespace

CallbackBarrier::CallbackBarrier () : raised (platform::NSThread::isMainThread ())
{
	if (raised)
		++depth;
}

CallbackBarrier::~CallbackBarrier ()
{
	if (!raised || --depth > 0)
		return;
	std::unique_ptr<std::vector<std::shared_ptr<ProcessorLink>>> links;
	{
		std::lock_guard<std::mutex> lock (owedMutex);
		links.reset (std::exchange (owed, nullptr));
	}
	if (!links)
		return;
	for (const std::shared_ptr<ProcessorLink>& link : *links)
		OstrelVST3BridgeProcessor::deliverFromMainQueue (link);
}

bool CallbackBarrier::up ()
{
	return platform::NSThread::isMainThread () && depth > 0;
}

void CallbackBarrier::owe (std::shared_ptr<ProcessorLink> link)
{
	std::lock_guard<std::mutex> lock (owedMutex);
	try
	{
		if (!owed)
			owed = new std::vector<std::shared_ptr<ProcessorLink>>;
		for (const std::shared_ptr<ProcessorLink>& known : *owed)
			if (known == link)
				return;
		owed->push_back (std::move (link));
	}
	catch (...)
	{
		// Out of memory: the host hears at its next call that may call back.
	}
}

} // namespace tavok
