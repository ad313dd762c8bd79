// The processor's side of the editor: the view the host asks for, and what
// is shown in the host's window while it is attached.
#include "processor/OstrelVST3BridgeProcessor.h"

#include "editor/RackBridgeView.h"

#include "OstrelPlatform/Foundation/NSLog.h"

#include <cstring>

namespace tavok {

using namespace Steinberg;

namespace {

constexpr double kSpinnerWidth = 100;
constexpr double kSpinnerHeight = 32;
// A view shown from an out-of-process extension: only such a view follows the editor's size.
constexpr const char* kRemoteViewClass = "NSRemoteView";

} // namespace

IPlugView* PLUGIN_API OstrelVST3BridgeProcessor::createView (FIDString name)
{
	platform::NSLog ("createView()");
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

tresult OstrelVST3BridgeProcessor::attachEditor (void* parent, FIDString type)
{
	// On Linux the parent is a handle whose meaning the type gives; one of an
	// unknown type is never touched.
	platform::StrongRef<platform::NSView> host = platform::viewForHostParent (parent, type);
	if (!host)
		return kResultFalse;
	std::lock_guard<std::mutex> lock (editorMutex);
	parentView = host;
	const platform::CGRect frame = host->frame ();
	if (viewController)
	{
		viewController->setPreferredContentSize (frame.size);
		host->addSubview (viewController->view ());
	}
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

void OstrelVST3BridgeProcessor::detachEditor ()
{
	std::lock_guard<std::mutex> lock (editorMutex);
	if (!parentView)
		return;
	// Our windows leave the host's window now: hosts destroy it right after
	// this, which would take our windows with it (or leave them orphaned).
	if (spinner && spinner->superview () == parentView.get ())
		spinner->removeFromSuperview ();
	if (platform::NSView* rackView = viewController ? viewController->view () : nullptr)
		if (rackView->superview () == parentView.get ())
			rackView->removeFromSuperview ();
	parentView = nullptr;
}

void OstrelVST3BridgeProcessor::resizeEditor (const ViewRect& size)
{
	std::lock_guard<std::mutex> lock (editorMutex);
	if (!parentView)
		return;
	const std::vector<platform::NSView*> subviews = parentView->subviews ();
	if (subviews.empty ())
		return;
	platform::NSView* front = subviews.back ();
	if (std::strcmp (front->className (), kRemoteViewClass) != 0)
		return;
	const platform::CGRect frame = front->frame ();
	front->setFrame (platform::CGRectMake (frame.origin.x, frame.origin.y, static_cast<double> (size.getWidth ()),
	                             static_cast<double> (size.getHeight ())));
}

void OstrelVST3BridgeProcessor::embedRackView ()
{
	if (spinner)
	{
		spinner->removeFromSuperview ();
		spinner = nullptr;
	}
	if (!viewController || !viewController->view ())
		return;
	viewController->setPreferredContentSize (parentView->frame ().size);
	parentView->addSubview (viewController->view ());
	viewController->view ()->setFrame (parentView->bounds ());
}

} // namespace tavok
