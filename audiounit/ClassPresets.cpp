/*
 * Keeps four preset lists in one static array, indexed by isFX and is16ch; the first non-empty
 * list stored for a pair stays until all four are cleared.
 */
#include "audiounit/ClassPresets.h"

namespace tavok {

namespace {

platform::StrongRef<platform::NSArray>& slot (bool isFX, bool is16ch)
{
	static platform::StrongRef<platform::NSArray> presets[4];
	// isFX true with is16ch false gives 2 + 0, so entry 2.
	return presets[(isFX ? 2 : 0) + (is16ch ? 1 : 0)];
}

} // namespace

platform::StrongRef<platform::NSArray> classFactoryPresets (bool isFX, bool is16ch)
{
	return slot (isFX, is16ch);
}

void rememberClassFactoryPresets (bool isFX, bool is16ch, platform::NSArray* presets)
{
	if (presets && presets->count () > 0 && !slot (isFX, is16ch))
		slot (isFX, is16ch) = platform::StrongRef<platform::NSArray>::retain (presets);
}

void forgetClassFactoryPresets ()
{
	for (bool isFX : {false, true})
		for (bool is16ch : {false, true})
			slot (isFX, is16ch) = nullptr;
}

} // namespace tavok
