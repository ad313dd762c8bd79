/*
 * Keeps the latest edit of each slot in one atomic word, order number above and value below, so
 * the two halves never mismatch. Storing draws its number from a shared counter; reading copies or
 * empties the slots and sorts by those numbers. Slots are visited one at a time, so an edit made
 * meanwhile may be missed by that pass.
 */
#include "processor/EditsWhileAway.h"

#include <algorithm>
#include <cstring>

namespace tavok {

using namespace Steinberg::Vst;

void EditsWhileAway::store (size_t slot, uint32_t value)
{
	// Starts at 1: 0 is an empty slot. Four billion edits wrap it.
	uint32_t made = order.fetch_add (1, std::memory_order_relaxed) + 1;
	if (made == 0)
		made = order.fetch_add (1, std::memory_order_relaxed) + 1;
	slots[slot].store ((uint64_t (made) << 32) | value, std::memory_order_relaxed);
}

void EditsWhileAway::parameterSet (ParamID id, double normalized)
{
	if (!isRackParameterId (id))
		return;
	const float value = static_cast<float> (std::clamp (normalized, 0.0, 1.0));
	uint32_t bits = 0;
	std::memcpy (&bits, &value, sizeof bits);
	store (id - kFirstRackParameterId, bits);
}

void EditsWhileAway::programChosen (int64_t presetNumber)
{
	// A negative number would read back from the unsigned lower half as a huge one, -1 as
	// 4294967295.
	if (presetNumber >= 0 && presetNumber <= INT32_MAX)
		store (kProgramSlot, static_cast<uint32_t> (presetNumber));
}

void EditsWhileAway::replaceWith (const std::vector<AwayEdit>& edits)
{
	// The counter is not reset, so the edits stored next are numbered after earlier marks.
	for (auto& slot : slots)
		slot.store (0, std::memory_order_relaxed);
	for (const AwayEdit& edit : edits)
	{
		if (edit.id == kProgramParameterId)
			programChosen (static_cast<int64_t> (edit.value));
		else
			parameterSet (edit.id, edit.value);
	}
}

std::vector<AwayEdit> EditsWhileAway::inOrder (const std::array<uint64_t, kRackParameterCount + 1>& words)
{
	const uint32_t programMade = static_cast<uint32_t> (words[kProgramSlot] >> 32);
	std::vector<std::pair<uint32_t, AwayEdit>> made;
	if (programMade)
		made.push_back ({programMade, AwayEdit {kProgramParameterId, static_cast<double> (static_cast<uint32_t> (words[kProgramSlot]))}});
	for (size_t i = 0; i < kRackParameterCount; ++i)
	{
		// With the program made at 5, a value made at 3 is dropped and one at 7 kept, so the
		// program sorts first.
		const uint32_t when = static_cast<uint32_t> (words[i] >> 32);
		// Set before the program: the program replaced it.
		if (!when || (programMade && when < programMade))
			continue;
		const auto bits = static_cast<uint32_t> (words[i]);
		float value = 0;
		std::memcpy (&value, &bits, sizeof value);
		made.push_back ({when, AwayEdit {static_cast<ParamID> (kFirstRackParameterId + i), static_cast<double> (value)}});
	}
	std::sort (made.begin (), made.end (), [] (const auto& a, const auto& b) { return a.first < b.first; });
	std::vector<AwayEdit> edits;
	for (const auto& entry : made)
		edits.push_back (entry.second);
	return edits;
}

std::vector<AwayEdit> EditsWhileAway::kept () const
{
	std::array<uint64_t, kRackParameterCount + 1> words {};
	for (size_t i = 0; i < slots.size (); ++i)
		words[i] = slots[i].load (std::memory_order_relaxed);
	return inOrder (words);
}

std::vector<AwayEdit> EditsWhileAway::onceEach (const std::vector<AwayEdit>& first, const std::vector<AwayEdit>& then)
{
	std::vector<AwayEdit> all = first;
	all.insert (all.end (), then.begin (), then.end ());
	// Replaying into a scratch instance lets a later duplicate overwrite its slot: A=0.2, B=0.5,
	// then A=0.9 gives B=0.5, A=0.9.
	EditsWhileAway ordered;
	ordered.replaceWith (all);
	return ordered.kept ();
}

std::vector<AwayEdit> EditsWhileAway::take ()
{
	std::array<uint64_t, kRackParameterCount + 1> words {};
	// Reading and emptying in one step means a concurrent edit is either taken here or left for
	// the next call.
	for (size_t i = 0; i < slots.size (); ++i)
		words[i] = slots[i].exchange (0, std::memory_order_relaxed);
	return inOrder (words);
}

void EditsWhileAway::forgetUpTo (uint32_t made)
{
	for (auto& slot : slots)
	{
		uint64_t word = slot.load (std::memory_order_relaxed);
		// A failed exchange reloads word, so a newer edit stored meanwhile is checked against the
		// mark again and stays.
		while (word && static_cast<uint32_t> (word >> 32) <= made &&
		       !slot.compare_exchange_weak (word, 0, std::memory_order_relaxed))
		{
		}
	}
}

} // namespace tavok
