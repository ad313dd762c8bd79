// Where audio units come from here: components registered in this process
// or found in extension libraries, made on the services' queue.
#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"

#include "ComponentRegistry.h"
#include "Queues.h"

namespace platform {

void AUAudioUnit::instantiateWithComponentDescription (AudioComponentDescription description,
                                                       AudioComponentInstantiationOptions /*options*/,
                                                       AUAudioUnitInstantiationHandler completionHandler)
{
	servicesQueue ().post ([description, handler = std::move (completionHandler)] {
		StrongRef<NSError> error;
		StrongRef<AUAudioUnit> unit = ComponentRegistry::shared ().instantiate (description, error);
		if (handler)
			handler (unit.get (), error.get ());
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
