// What the host and the user did while the rack's unit was away (not come
// yet, or not wired for a process call): rack-parameter values set and
// programs chosen, kept in the order made until a unit takes them, and saved
// with the state meanwhile. Recorded from any thread, the audio thread
// included: no lock, no allocation.
#pragma once

#include "audiounit/EditsTrailer.h"
#include "parameters/ParameterIds.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace tavok {

class EditsWhileAway
{
public:
	/** A rack parameter set to `normalized` (0 to 1). */
	void parameterSet (Steinberg::Vst::ParamID id, double normalized);
	/** A program chosen: it replaces the values set before it. */
	void programChosen (int64_t presetNumber);
	/** What a restore brings: it replaces everything kept. */
	void replaceWith (const std::vector<AwayEdit>& edits);

	/** The edits kept, in the order made, a program first where one was
	    chosen (values set before it are superseded). */
	std::vector<AwayEdit> kept () const;
	/** The same, no longer kept: a unit takes them. */
	std::vector<AwayEdit> take ();
	/** `first` then `then`, each parameter and the program once, in the order made. */
	static std::vector<AwayEdit> onceEach (const std::vector<AwayEdit>& first, const std::vector<AwayEdit>& then);

	/** Where the edits made so far end: the edits up to a mark, no later ones, can be forgotten. */
	uint32_t mark () const { return order.load (std::memory_order_relaxed); }
	/** Forgets the edits made up to `made` (a mark); later ones stay. */
	void forgetUpTo (uint32_t made);

private:
	// Per slot (the 32 rack parameters, then the program): the order the
	// edit was made in (upper 32 bits, 0 for none) and its value as a float
	// (rack parameters) or a preset number (the program).
	static constexpr size_t kProgramSlot = kRackParameterCount;
	static std::vector<AwayEdit> inOrder (const std::array<uint64_t, kRackParameterCount + 1>& words);
	void store (size_t slot, uint32_t value);

	std::atomic<uint32_t> order {0};
	std::array<std::atomic<uint64_t>, kRackParameterCount + 1> slots {};
};

} // namespace tavok
