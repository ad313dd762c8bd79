// The processor's side of the editor: the view the host asks for, and what
// is shown in the host's window while it is attached.
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/LogLines.h"

#include "editor/RackBridgeView.h"

#include "OstrelPlatform/Foundation/NSLog.h"

#include <cmath>
#include <cstring>

namespace tavok {

using namespace Steinberg;

namespace {

constexpr double kSpinnerWidth = 100;
constexpr double kSpinnerHeight = 32;

} // namespace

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
	parentView = host;
	attachedEditor = editor;
	const platform::CGRect frame = host->frame ();
	if (viewController && viewController->view ())
		embedRackView ();
	else if (!viewControllerDelivered)
	{
		platform::StrongRef<platform::NSProgressIndicator> indicator = platform::NSProgressIndicator::initWithFrame (
		    platform::CGRectMake ((frame.size.width - kSpinnerWidth) / 2, (frame.size.height - kSpinnerHeight) / 2, kSpinnerWidth,
		                kSpinnerHeight));
		indicator->setAutoresizingMask (platform::NSViewMinXMargin | platform::NSViewMaxXMargin | platform::NSViewMinYMargin | platform::NSViewMaxYMargin);
		indicator->setIndeterminate (true);
		host->addSubview (indicator.get ());
		indicator->startAnimation (nullptr);
		spinner = indicator;
	}
	return kResultOk;
}

void OstrelVST3BridgeProcessor::detachEditor (RackBridgeView* editor)
{
	std::lock_guard<std::mutex> lock (editorMutex);
	if (!parentView || editor != attachedEditor)
		return;
	// Our windows leave the host's window now: hosts destroy it right after
	// this, which would take our windows with it (or leave them orphaned).
	if (spinner && spinner->superview () == parentView.get ())
		spinner->removeFromSuperview ();
	if (platform::NSView* rackView = viewController ? viewController->view () : nullptr)
		if (rackView->superview () == parentView.get ())
			rackView->removeFromSuperview ();
	parentView = nullptr;
	attachedEditor = nullptr;
}

void OstrelVST3BridgeProcessor::resizeEditor (const ViewRect& size)
{
	std::lock_guard<std::mutex> lock (editorMutex);
	if (!parentView || !viewController)
		return;
	// The rack's view takes the editor's size whatever its class, even where
	// the host's window has not passed it on yet.
	platform::NSView* rackView = viewController->view ();
	if (rackView && rackView->superview () == parentView.get ())
		rackView->setFrame (platform::CGRectMake (0, 0, static_cast<double> (size.getWidth ()), static_cast<double> (size.getHeight ())));
}

void OstrelVST3BridgeProcessor::embedRackView ()
{
	if (spinner)
	{
		spinner->removeFromSuperview ();
		spinner = nullptr;
	}
	platform::NSView* rackView = viewController ? viewController->view () : nullptr;
	if (!rackView)
		return;
	// It fills the host's window from now on, as that window is now (hosts
	// may size it after attaching) and as it changes: its frame from an
	// earlier window would have this one's growth added to it.
	presentedSize = parentView->frame ().size;
	viewController->setPreferredContentSize (presentedSize);
	parentView->addSubview (rackView);
	rackView->setAutoresizingMask (platform::NSViewWidthSizable | platform::NSViewHeightSizable);
	rackView->setFrame (parentView->bounds ());
}

void OstrelVST3BridgeProcessor::followRackSize ()
{
	IPtr<RackBridgeView> editor;
	ViewRect wanted;
	{
		std::lock_guard<std::mutex> lock (editorMutex);
		if (!parentView || !attachedEditor || !viewController || !viewController->view ())
			return;
		const platform::CGSize preferred = viewController->preferredContentSize ();
		if (!(preferred.width >= 1 && preferred.height >= 1) || (preferred.width == presentedSize.width && preferred.height == presentedSize.height))
			return;
		presentedSize = preferred;
		editor = attachedEditor;
		wanted = ViewRect (0, 0, static_cast<int32> (std::lround (preferred.width)), static_cast<int32> (std::lround (preferred.height)));
	}
	// Outside the lock: the host answers with onSize, perhaps from inside the request.
	if (editor->askHostForSize (wanted))
		return;
	// Refused: the rack's view keeps filling the host's window.
	std::lock_guard<std::mutex> lock (editorMutex);
	platform::NSView* rackView = viewController ? viewController->view () : nullptr;
	if (parentView && rackView && rackView->superview () == parentView.get ())
		rackView->setFrame (parentView->bounds ());
}

} // namespace tavok
