/*
 * Holds a bus's stream format and enabled flag, and groups busses into an array. Format and flag
 * are read and written under the bus's own mutex, while the array has no lock because nothing here
 * changes it after construction. The array keeps strong references, so the plain pointers it hands
 * out last at least as long as it does.
 */
#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"

namespace platform {

AUAudioUnitBus::AUAudioUnitBus (AVAudioFormat* format) : busFormat (StrongRef<AVAudioFormat>::retain (format)) {}

StrongRef<AUAudioUnitBus> AUAudioUnitBus::busWithFormat (AVAudioFormat* format)
{
	return StrongRef<AUAudioUnitBus>::adopt (new AUAudioUnitBus (format));
}

AVAudioFormat* AUAudioUnitBus::format () const
{
	std::lock_guard<std::mutex> lock (mutex);
	return busFormat.get ();
}

bool AUAudioUnitBus::setFormat (AVAudioFormat* format, NSError** outError)
{
	// A null format is refused with the error filled in and the previous format kept; other
	// formats are accepted as they come.
	if (!format)
	{
		NSErrorAssign (outError, NSError::errorWithDomain ("NSOSStatusErrorDomain", kAudioUnitErr_FormatNotSupported,
		                                                   "no format"));
		return false;
	}
	std::lock_guard<std::mutex> lock (mutex);
	busFormat = StrongRef<AVAudioFormat>::retain (format);
	return true;
}

bool AUAudioUnitBus::isEnabled () const
{
	std::lock_guard<std::mutex> lock (mutex);
	return enabled;
}

void AUAudioUnitBus::setEnabled (bool value)
{
	std::lock_guard<std::mutex> lock (mutex);
	enabled = value;
}

const char* AUAudioUnitBus::className () const
{
	return "AUAudioUnitBus";
}

AUAudioUnitBusArray::AUAudioUnitBusArray (std::vector<StrongRef<AUAudioUnitBus>> busses) : busses (std::move (busses)) {}

StrongRef<AUAudioUnitBusArray> AUAudioUnitBusArray::arrayWithBusses (std::vector<StrongRef<AUAudioUnitBus>> busses)
{
	return StrongRef<AUAudioUnitBusArray>::adopt (new AUAudioUnitBusArray (std::move (busses)));
}

AUAudioUnitBus* AUAudioUnitBusArray::objectAtIndexedSubscript (NSUInteger index) const
{
	// An index past the end gives null: with two busses, 0 and 1 are valid and 2 is not.
	return index < busses.size () ? busses[index].get () : nullptr;
}

const char* AUAudioUnitBusArray::className () const
{
	return "AUAudioUnitBusArray";
}

} // namespace platform
