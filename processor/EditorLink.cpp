#include "processor/EditorLink.h"
#include "processor/LogLines.h"

#include "audiounit/BridgeMutex.h"
#include "editor/RackBridgeView.h"
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/ProcessorLink.h"
#include "processor/SelfReference.h"

#include "OstrelPlatform/Foundation/NSLog.h"
#include "OstrelPlatform/dispatch/dispatch.h"

#include <utility>

namespace tavok {

using namespace Steinberg;

EditorLink::~EditorLink ()
{
	if (preferredSizeObservation)
		preferredSizeObservation->invalidate ();
}

ViewRect EditorLink::openingSize ()
{
	ViewRect size (0, 0, 1024, 640);
	std::lock_guard<std::mutex> lock (mutex);
	if (viewController)
	{
		const platform::NSView* view = viewController->view ();
		const platform::CGRect frame = view ? view->frame () : platform::CGRect {};
		size.right = static_cast<int32> (frame.size.width);
		size.bottom = static_cast<int32> (frame.size.height);
	}
	return size;
}

tresult EditorLink::attach (void* parent, FIDString type, RackBridgeView* editor)
{
	// On Linux the parent is a handle whose meaning the type gives; one of an
	// unknown type is never touched.
	platform::StrongRef<platform::NSView> host = platform::viewForHostParent (parent, type);
	if (!host)
		return kResultFalse;
	std::lock_guard<std::mutex> lock (mutex);
	attachedEditor = editor;
	editor->showIn (std::move (host));
	if (viewController && viewController->view ())
		editor->embed (viewController.get ());
	else if (note == Note::givenUp)
		editor->showGivenUp ();
	else if (note == Note::stopped)
		editor->showRackStopped ();
	else if (!viewControllerDelivered)
		editor->showSpinner ();
	return kResultOk;
}

void EditorLink::detach (RackBridgeView* editor)
{
	std::lock_guard<std::mutex> lock (mutex);
	if (editor != attachedEditor || !editor->isShown ())
		return;
	editor->takeOut ();
	attachedEditor = nullptr;
}

void EditorLink::resize (const ViewRect& size)
{
	std::lock_guard<std::mutex> lock (mutex);
	if (attachedEditor && viewController)
		attachedEditor->fillWindow (viewController.get (), &size);
}

void EditorLink::followRackSize ()
{
	IPtr<RackBridgeView> editor;
	ViewRect wanted;
	{
		std::lock_guard<std::mutex> lock (mutex);
		if (!attachedEditor || !viewController || !viewController->view ())
			return;
		if (!attachedEditor->takeRackWish (viewController.get (), wanted))
			return;
		editor = attachedEditor;
	}
	// Outside the lock: the host answers with onSize, perhaps from inside the request.
	if (editor->askHostForSize (wanted))
		return;
	std::lock_guard<std::mutex> lock (mutex);
	if (attachedEditor)
		attachedEditor->fillWindow (viewController.get ());
}

void EditorLink::requestViewController (std::shared_ptr<SelfReference> selfReference)
{
	const uint64_t generation = processor.presence.generation ();
	platform::dispatch_async (platform::dispatch_get_main_queue (), [this, unit = processor.presence.unitReference (), selfReference, generation] {
		unit->requestViewControllerWithCompletionHandler ([this, selfReference, generation] (platform::NSViewController* controller) mutable {
			platform::NSLog (logline::kViewControllerArrived, static_cast<void*> (controller));
			// Moved on, so that the release comes from the main queue.
			platform::dispatch_async (platform::dispatch_get_main_queue (),
			                [this, selfReference = std::move (selfReference), generation,
			                 retained = platform::StrongRef<platform::NSViewController>::retain (controller)] {
				                deliver (retained.get (), generation);
			                });
		});
	});
}

void EditorLink::deliver (platform::NSViewController* controller, uint64_t generation)
{
	platform::NSLog (logline::kViewControllerView, static_cast<const platform::NSObject*> (controller ? controller->view () : nullptr));
	{
		// Only the unit here now may show its view: one that went away since
		// (or a predecessor's, delivered late) would show a dead rack.
		std::lock_guard<std::mutex> lock (bridgeMutex);
		if (!processor.presence.holds (generation))
			return;
	}
	platform::StrongRef<platform::NSViewController> replaced;
	platform::StrongRef<platform::NSKeyValueObservation> replacedObservation;
	std::lock_guard<std::mutex> lock (mutex);
	replaced = std::exchange (viewController, platform::StrongRef<platform::NSViewController>::retain (controller));
	replacedObservation = std::move (preferredSizeObservation);
	if (replacedObservation)
		replacedObservation->invalidate ();
	viewGeneration = generation;
	// The rack's view may ask for another size whenever its content changes
	// (a unit in process lays its view out at its default size first, one out
	// of process sizes it later): followed on the main queue.
	std::shared_ptr<ProcessorLink> processorLink = processor.link;
	preferredSizeObservation = controller ? controller->observeValueForKeyPath ("preferredContentSize", [processorLink] {
		platform::dispatch_async (platform::dispatch_get_main_queue (), [processorLink] {
			if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
			{
				processor->editorLink.followRackSize ();
				processor->release ();
			}
		});
	}) : nullptr;
	// Without a view controller the spinner goes too: an editor waiting
	// for nothing would spin forever.
	viewControllerDelivered = true;
	note = Note::none;
	if (attachedEditor)
		attachedEditor->embed (viewController.get ());
}

void EditorLink::show (uint64_t gone)
{
	std::shared_ptr<ProcessorLink> processorLink = processor.link;
	platform::dispatch_async (platform::dispatch_get_main_queue (), [processorLink, gone] {
		if (OstrelVST3BridgeProcessor* processor = processorLink->acquire ())
		{
			processor->editorLink.present (gone);
			processor->release ();
		}
	});
}

void EditorLink::present (uint64_t gone)
{
	bool givenUp = false;
	bool stopped = false;
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		givenUp = processor.presence.state () == UnitPresence::State::givenUp;
		stopped = processor.presence.stopped ();
	}
	// Released after the lock: a view controller's views go with it.
	platform::StrongRef<platform::NSViewController> goneController;
	platform::StrongRef<platform::NSKeyValueObservation> goneObservation;
	std::lock_guard<std::mutex> lock (mutex);
	if (gone && viewGeneration == gone)
	{
		goneController = std::move (viewController);
		goneObservation = std::move (preferredSizeObservation);
		if (goneObservation)
			goneObservation->invalidate ();
		viewGeneration = 0;
	}
	if (givenUp)
		note = Note::givenUp;
	else if ((gone || stopped) && !viewController)
		note = Note::stopped;
	if (viewController)
		return;
	viewControllerDelivered = false;
	if (!attachedEditor)
		return;
	if (note == Note::givenUp)
		attachedEditor->showGivenUp ();
	else if (note == Note::stopped)
		attachedEditor->showRackStopped ();
}

} // namespace tavok
