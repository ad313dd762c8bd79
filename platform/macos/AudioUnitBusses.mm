// A unit's busses: the system's, with the platform's bus keeping a copy of
// the format and enabled state the system accepted.
#include "Native.h"

namespace platform {
namespace {

StrongRef<AVAudioFormat> platformFormat (::AVAudioFormat* format)
{
	if (!format)
		return nullptr;
	return AVAudioFormat::initWithStreamDescription (
	    reinterpret_cast<const AudioStreamBasicDescription*> (format.streamDescription));
}

class NativeBus final : public AUAudioUnitBus
{
public:
	explicit NativeBus (::AUAudioUnitBus* bus) : AUAudioUnitBus (platformFormat (bus.format).get ()), bus (bus)
	{
		AUAudioUnitBus::setEnabled (bus.enabled);
	}

	bool setFormat (AVAudioFormat* format, NSError** outError) override
	{
		if (!format)
			return AUAudioUnitBus::setFormat (format, outError);
		@autoreleasepool
		{
			::AVAudioFormat* native = [[::AVAudioFormat alloc]
			    initWithStreamDescription:reinterpret_cast<const ::AudioStreamBasicDescription*> (format->streamDescription ())];
			::NSError* error = nil;
			if (!native || ![bus setFormat:native error:&error])
			{
				NSErrorAssign (outError, error ? platformError (error)
				                               : NSError::errorWithDomain ("NSOSStatusErrorDomain",
				                                                           kAudioUnitErr_FormatNotSupported,
				                                                           "the system has no such format"));
				return false;
			}
		}
		return AUAudioUnitBus::setFormat (format, outError);
	}

	void setEnabled (bool enabled) override
	{
		@autoreleasepool
		{
			bus.enabled = enabled;
		}
		AUAudioUnitBus::setEnabled (enabled);
	}

private:
	::AUAudioUnitBus* bus;
};

} // namespace

StrongRef<AUAudioUnitBusArray> wrapBusses (::AUAudioUnitBusArray* busses)
{
	std::vector<StrongRef<AUAudioUnitBus>> wrapped;
	for (::AUAudioUnitBus* bus in busses)
		wrapped.push_back (StrongRef<AUAudioUnitBus>::adopt (new NativeBus (bus)));
	return AUAudioUnitBusArray::arrayWithBusses (std::move (wrapped));
}

} // namespace platform
