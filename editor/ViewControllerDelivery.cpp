// Asking the rack's unit for its view controller, and taking it in on the
// main thread. The delivery ends the processor's self-reference.
#include "processor/OstrelVST3BridgeProcessor.h"

#include "OstrelPlatform/Foundation/NSLog.h"
#include "OstrelPlatform/dispatch/dispatch.h"

namespace tavok {

void OstrelVST3BridgeProcessor::requestViewController ()
{
	platform::dispatch_async (platform::dispatch_get_main_queue (), [this, unit = audioUnit] {
		unit->requestViewControllerWithCompletionHandler ([this] (platform::NSViewController* controller) {
			platform::NSLog ("!!!22 %p", static_cast<void*> (controller));
			platform::dispatch_async (platform::dispatch_get_main_queue (),
			                [this, retained = platform::StrongRef<platform::NSViewController>::retain (controller)] {
				                deliverViewController (retained.get ());
			                });
		});
	});
}

void OstrelVST3BridgeProcessor::deliverViewController (platform::NSViewController* controller)
{
	platform::NSLog ("%@", static_cast<const platform::NSObject*> (controller ? controller->view () : nullptr));
	{
		std::lock_guard<std::mutex> lock (editorMutex);
		viewController = platform::StrongRef<platform::NSViewController>::retain (controller);
		// Without a view controller the spinner goes too: an editor waiting
		// for nothing would spin forever.
		viewControllerDelivered = true;
		if (parentView)
			embedRackView ();
	}
	release ();
}

} // namespace tavok
