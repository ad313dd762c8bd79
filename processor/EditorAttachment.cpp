// The processor's side of the editor: the view the host asks for, and what
// is shown in the host's window while it is attached.
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/LogLines.h"

#include "editor/RackBridgeView.h"

#include "OstrelPlatform/Foundation/NSLog.h"

#include <cstring>

namespace tavok {

using namespace Steinberg;

IPlugView* PLUGIN_API OstrelVST3BridgeProcessor::createView (FIDString name)
{
	platform::NSLog (logline::kCreateView);
	if (!name || std::strcmp (name, "editor") != 0)
		return nullptr;
	ViewRect size (0, 0, 1024, 640);
	{
		std::lock_guard<std::mutex> lock (editorMutex);
		if (viewController)
		{
			const platform::NSView* view = viewController->view ();
			const platform::CGRect frame = view ? view->frame () : platform::CGRect {};
			size.right = static_cast<int32> (frame.size.width);
			size.bottom = static_cast<int32> (frame.size.height);
		}
	}
	try
	{
		return new RackBridgeView (this, &size);
	}
	catch (...)
	{
		return nullptr;
	}
}

tresult OstrelVST3BridgeProcessor::attachEditor (void* parent, FIDString type, RackBridgeView* editor)
{
	// On Linux the parent is a handle whose meaning the type gives; one of an
	// unknown type is never touched.
	platform::StrongRef<platform::NSView> host = platform::viewForHostParent (parent, type);
	if (!host)
		return kResultFalse;
	std::lock_guard<std::mutex> lock (editorMutex);
	attachedEditor = editor;
	editor->showIn (std::move (host));
	if (viewController && viewController->view ())
		editor->embed (viewController.get ());
	else if (editorNote == EditorNote::givenUp)
		editor->showGivenUp ();
	else if (editorNote == EditorNote::stopped)
		editor->showRackStopped ();
	else if (!viewControllerDelivered)
		editor->showSpinner ();
	return kResultOk;
}

void OstrelVST3BridgeProcessor::detachEditor (RackBridgeView* editor)
{
	std::lock_guard<std::mutex> lock (editorMutex);
	if (editor != attachedEditor || !editor->isShown ())
		return;
	editor->takeOut ();
	attachedEditor = nullptr;
}

void OstrelVST3BridgeProcessor::resizeEditor (const ViewRect& size)
{
	std::lock_guard<std::mutex> lock (editorMutex);
	if (attachedEditor && viewController)
		attachedEditor->fillWindow (viewController.get (), &size);
}

void OstrelVST3BridgeProcessor::followRackSize ()
{
	IPtr<RackBridgeView> editor;
	ViewRect wanted;
	{
		std::lock_guard<std::mutex> lock (editorMutex);
		if (!attachedEditor || !viewController || !viewController->view ())
			return;
		if (!attachedEditor->takeRackWish (viewController.get (), wanted))
			return;
		editor = attachedEditor;
	}
	// Outside the lock: the host answers with onSize, perhaps from inside the request.
	if (editor->askHostForSize (wanted))
		return;
	std::lock_guard<std::mutex> lock (editorMutex);
	if (attachedEditor)
		attachedEditor->fillWindow (viewController.get ());
}

} // namespace tavok
