#include "processor/CallbackBarrier.h"

#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/ProcessorLink.h"

#include <utility>
#include <vector>

namespace tavok {

namespace {

// Plain values only: a thread_local with a destructor would keep the module
// from ever being unloaded.
thread_local int depth = 0;
thread_local std::vector<std::shared_ptr<ProcessorLink>>* owed = nullptr;

} // namespace

CallbackBarrier::CallbackBarrier ()
{
	++depth;
}

CallbackBarrier::~CallbackBarrier ()
{
	if (--depth > 0 || !owed)
		return;
	std::unique_ptr<std::vector<std::shared_ptr<ProcessorLink>>> links (std::exchange (owed, nullptr));
	for (const std::shared_ptr<ProcessorLink>& link : *links)
		OstrelVST3BridgeProcessor::deliverFromMainQueue (link);
}

bool CallbackBarrier::up ()
{
	return depth > 0;
}

void CallbackBarrier::owe (std::shared_ptr<ProcessorLink> link)
{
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
