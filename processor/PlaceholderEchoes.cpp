#include "processor/PlaceholderEchoes.h"

#include <cmath>

namespace tavok {

using namespace Steinberg::Vst;

namespace {

size_t slot (ParamID id)
{
	return static_cast<size_t> (id - kFirstRackParameterId);
}

} // namespace

PlaceholderEchoes::PlaceholderEchoes ()
{
	for (auto& placeholder : placeholders)
		placeholder.store (std::nanf (""), std::memory_order_relaxed);
}

void PlaceholderEchoes::reported (ParamID id, double value)
{
	if (isRackParameterId (id))
		placeholders[slot (id)].store (static_cast<float> (value), std::memory_order_relaxed);
}

void PlaceholderEchoes::forget (ParamID id)
{
	if (isRackParameterId (id))
		placeholders[slot (id)].store (std::nanf (""), std::memory_order_relaxed);
}

bool PlaceholderEchoes::isEcho (ParamID id, double value)
{
	if (!isRackParameterId (id))
		return false;
	std::atomic<float>& placeholder = placeholders[slot (id)];
	float watched = placeholder.load (std::memory_order_relaxed);
	if (std::isnan (watched))
		return false;
	if (watched == static_cast<float> (value))
		return true;
	// Unless the host has just read a new placeholder of its own.
	placeholder.compare_exchange_strong (watched, std::nanf (""), std::memory_order_relaxed, std::memory_order_relaxed);
	return false;
}

} // namespace tavok
