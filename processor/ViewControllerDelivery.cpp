// Asking the rack's unit for its view controller, and taking it in on the
// main thread. The request holds the processor's self-reference: it ends
// when the delivery has run, or when a queue that stops drops the request.
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/LogLines.h"

#include "processor/ProcessorLink.h"
#include "editor/RackBridgeView.h"
#include "processor/SelfReference.h"

#include "OstrelPlatform/Foundation/NSLog.h"
#include "OstrelPlatform/dispatch/dispatch.h"

namespace tavok {

void OstrelVST3BridgeProcessor::requestViewController (std::shared_ptr<SelfReference> selfReference)
{
	platform::dispatch_async (platform::dispatch_get_main_queue (), [this, unit = readiness.unitReference (), selfReference] {
		unit->requestViewControllerWithCompletionHandler ([this, selfReference] (platform::NSViewController* controller) mutable {
			platform::NSLog (logline::kViewControllerArrived, static_cast<void*> (controller));
			// Moved on, so that the release comes from the main queue.
			platform::dispatch_async (platform::dispatch_get_main_queue (),
			                [this, selfReference = std::move (selfReference), retained = platform::StrongRef<platform::NSViewController>::retain (controller)] {
				                deliverViewController (retained.get ());
			                });
		});
	});
}

void OstrelVST3BridgeProcessor::deliverViewController (platform::NSViewController* controller)
{
	platform::NSLog (logline::kViewControllerView, static_cast<const platform::NSObject*> (controller ? controller->view () : nullptr));
	std::lock_guard<std::mutex> lock (editorMutex);
	viewController = platform::StrongRef<platform::NSViewController>::retain (controller);
	// The rack's view may ask for another size whenever its content changes
	// (a unit in process lays its view out at its default size first, one out
	// of process sizes it later): followed on the main queue.
	std::shared_ptr<ProcessorLink> processorLink = link;
	preferredSizeObservation = controller ? controller->observeValueForKeyPath ("preferredContentSize", [processorLink] {
		platform::dispatch_async (platform::dispatch_get_main_queue (), [processorLink] {
			if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
			{
				processor->followRackSize ();
				processor->release ();
			}
		});
	}) : nullptr;
	// Without a view controller the spinner goes too: an editor waiting
	// for nothing would spin forever.
	viewControllerDelivered = true;
	rackStopped = false;
	if (attachedEditor)
		attachedEditor->embed (viewController.get ());
}

} // namespace tavok
