// Asking the rack's unit for its view controller, and taking it in on the
// main thread. The delivery ends the processor's self-reference.
#include "processor/OstrelVST3BridgeProcessor.h"

#include "Foundation/NSLog.h"
#include "dispatch/dispatch.h"

namespace tavok {

void OstrelVST3BridgeProcessor::requestViewController ()
{
	dispatch_async (dispatch_get_main_queue (), [this, unit = audioUnit] {
		unit->requestViewControllerWithCompletionHandler ([this] (NSViewController* controller) {
			NSLog ("!!!22 %p", static_cast<void*> (controller));
			dispatch_async (dispatch_get_main_queue (),
			                [this, retained = StrongRef<NSViewController>::retain (controller)] {
				                deliverViewController (retained.get ());
			                });
		});
	});
}

void OstrelVST3BridgeProcessor::deliverViewController (NSViewController* controller)
{
	NSLog ("%@", static_cast<const NSObject*> (controller ? controller->view () : nullptr));
	{
		std::lock_guard<std::mutex> lock (editorMutex);
		viewController = StrongRef<NSViewController>::retain (controller);
		// Without a view controller the spinner goes too: an editor waiting
		// for nothing would spin forever.
		viewControllerDelivered = true;
		if (parentView)
			embedRackView ();
	}
	release ();
}

} // namespace tavok
