// Asking the rack's unit for its view controller, and taking it in on the
// main thread. The request holds the processor's self-reference: it ends
// when the delivery has run, or when a queue that stops drops the request.
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/LogLines.h"

#include "audiounit/BridgeMutex.h"

#include "processor/ProcessorLink.h"
#include "editor/RackBridgeView.h"
#include "processor/SelfReference.h"

#include "OstrelPlatform/Foundation/NSLog.h"
#include "OstrelPlatform/dispatch/dispatch.h"

#include <utility>

namespace tavok {

void OstrelVST3BridgeProcessor::requestViewController (std::shared_ptr<SelfReference> selfReference)
{
	const uint64_t generation = presence.generation ();
	platform::dispatch_async (platform::dispatch_get_main_queue (), [this, unit = presence.unitReference (), selfReference, generation] {
		unit->requestViewControllerWithCompletionHandler ([this, selfReference, generation] (platform::NSViewController* controller) mutable {
			platform::NSLog (logline::kViewControllerArrived, static_cast<void*> (controller));
			// Moved on, so that the release comes from the main queue.
			platform::dispatch_async (platform::dispatch_get_main_queue (),
			                [this, selfReference = std::move (selfReference), generation,
			                 retained = platform::StrongRef<platform::NSViewController>::retain (controller)] {
				                deliverViewController (retained.get (), generation);
			                });
		});
	});
}

void OstrelVST3BridgeProcessor::deliverViewController (platform::NSViewController* controller, uint64_t generation)
{
	platform::NSLog (logline::kViewControllerView, static_cast<const platform::NSObject*> (controller ? controller->view () : nullptr));
	{
		// Only the unit here now may show its view: one that went away since
		// (or a predecessor's, delivered late) would show a dead rack.
		std::lock_guard<std::mutex> lock (bridgeMutex);
		if (!presence.holds (generation))
			return;
	}
	platform::StrongRef<platform::NSViewController> replaced;
	platform::StrongRef<platform::NSKeyValueObservation> replacedObservation;
	std::lock_guard<std::mutex> lock (editorMutex);
	replaced = std::exchange (viewController, platform::StrongRef<platform::NSViewController>::retain (controller));
	replacedObservation = std::move (preferredSizeObservation);
	if (replacedObservation)
		replacedObservation->invalidate ();
	viewGeneration = generation;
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
	editorNote = EditorNote::none;
	if (attachedEditor)
		attachedEditor->embed (viewController.get ());
}

void OstrelVST3BridgeProcessor::showInEditor (uint64_t gone)
{
	std::shared_ptr<ProcessorLink> processorLink = link;
	platform::dispatch_async (platform::dispatch_get_main_queue (), [processorLink, gone] {
		if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
		{
			processor->presentInEditor (gone);
			processor->release ();
		}
	});
}

void OstrelVST3BridgeProcessor::presentInEditor (uint64_t gone)
{
	bool givenUp = false;
	bool stopped = false;
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		givenUp = presence.state () == UnitPresence::State::givenUp;
		stopped = presence.stopped ();
	}
	// Released after the lock: a view controller's views go with it.
	platform::StrongRef<platform::NSViewController> goneController;
	platform::StrongRef<platform::NSKeyValueObservation> goneObservation;
	std::lock_guard<std::mutex> lock (editorMutex);
	if (gone && viewGeneration == gone)
	{
		goneController = std::move (viewController);
		goneObservation = std::move (preferredSizeObservation);
		if (goneObservation)
			goneObservation->invalidate ();
		viewGeneration = 0;
	}
	if (givenUp)
		editorNote = EditorNote::givenUp;
	else if ((gone || stopped) && !viewController)
		editorNote = EditorNote::stopped;
	if (viewController)
		return;
	viewControllerDelivered = false;
	if (!attachedEditor)
		return;
	if (editorNote == EditorNote::givenUp)
		attachedEditor->showGivenUp ();
	else if (editorNote == EditorNote::stopped)
		attachedEditor->showRackStopped ();
}

} // namespace tavok
