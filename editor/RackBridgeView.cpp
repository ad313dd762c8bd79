#include "editor/RackBridgeView.h"

#include "editor/HostRunLoop.h"
#include "processor/OstrelVST3BridgeProcessor.h"

#include "OstrelPlatform/Foundation/NSThread.h"

#include <algorithm>
#include <cmath>

namespace tavok {

using namespace Steinberg;

namespace {

constexpr int32 kMinimumWidth = 500;
constexpr int32 kMinimumHeight = 200;
// A regular spinner's height, as AppKit sizes it; the note sits below it.
constexpr double kSpinnerHeight = 32;

} // namespace

RackBridgeView::RackBridgeView (Vst::EditController* controller, ViewRect* size) : EditorView (controller, size) {}

RackBridgeView::~RackBridgeView ()
{
	// A host that releases the view without calling removed (the API asks
	// for removed first; no host seen skipping it yet) must not keep running
	// our work, nor leave the processor holding this view.
	if (OstrelVST3BridgeProcessor* owner = processor ())
		owner->editor ().detach (this);
	returnHostRunLoop ();
}

void RackBridgeView::lendHostRunLoop ()
{
	// Before anything is shown: from here on main-thread work (the view
	// controller's delivery, the spinner's timer, window events) runs on the
	// host's UI thread, as the host expects of anything touching its window.
	returnHostRunLoop ();
	hostRunLoop = hostRunLoopOf (plugFrame);
	if (hostRunLoop)
		platform::addHostRunLoop (hostRunLoop.get ());
}

void RackBridgeView::returnHostRunLoop ()
{
	if (hostRunLoop)
		platform::removeHostRunLoop (hostRunLoop.get ());
	hostRunLoop = nullptr;
}

OstrelVST3BridgeProcessor* RackBridgeView::processor () const
{
	return dynamic_cast<OstrelVST3BridgeProcessor*> (getController ());
}

tresult PLUGIN_API RackBridgeView::isPlatformTypeSupported (FIDString type)
{
	return platform::canHostParentOfType (type) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API RackBridgeView::attached (void* parent, FIDString type)
{
	OstrelVST3BridgeProcessor* owner = processor ();
	if (!owner)
		return kResultOk;
	lendHostRunLoop ();
	const tresult result = owner->editor ().attach (parent, type, this);
	if (result != kResultOk)
		returnHostRunLoop ();
	return result;
}

tresult PLUGIN_API RackBridgeView::removed ()
{
	if (OstrelVST3BridgeProcessor* owner = processor ())
		owner->editor ().detach (this);
	returnHostRunLoop ();
	return kResultOk;
}

tresult PLUGIN_API RackBridgeView::onSize (ViewRect* newSize)
{
	if (!newSize)
		return kInvalidArgument;
	OstrelVST3BridgeProcessor* owner = processor ();
	if (!owner)
		return kResultOk;
	owner->editor ().resize (*newSize);
	rect = *newSize;
	return kResultOk;
}

tresult PLUGIN_API RackBridgeView::canResize ()
{
	return kResultTrue;
}

tresult PLUGIN_API RackBridgeView::checkSizeConstraint (ViewRect* size)
{
	if (!size)
		return kInvalidArgument;
	// Too small is refused, not adjusted: hosts keep their last good size.
	if (size->getWidth () < kMinimumWidth || size->getHeight () < kMinimumHeight)
		return kResultFalse;
	return kResultTrue;
}

bool RackBridgeView::askHostForSize (ViewRect size)
{
	// Hosts take resize requests from their UI thread only (REAPER crashes
	// otherwise): that is the main thread while the host's run loop runs ours.
	if (!plugFrame || !platform::NSThread::isMainThread ())
		return false;
	size.right = size.left + std::max (size.getWidth (), kMinimumWidth);
	size.bottom = size.top + std::max (size.getHeight (), kMinimumHeight);
	return plugFrame->resizeView (this, &size) == kResultTrue;
}

void RackBridgeView::showIn (platform::StrongRef<platform::NSView> parent)
{
	parentView = std::move (parent);
}

void RackBridgeView::showSpinner ()
{
	const platform::CGRect frame = parentView->frame ();
	platform::StrongRef<platform::NSProgressIndicator> indicator =
	    platform::NSProgressIndicator::initWithFrame (platform::CGRectMake (0, 0, 0, 0));
	indicator->setStyle (platform::NSProgressIndicatorStyleSpinning);
	indicator->sizeToFit ();
	const platform::CGSize size = indicator->frame ().size;
	indicator->setFrame (platform::CGRectMake ((frame.size.width - size.width) / 2, (frame.size.height - size.height) / 2,
	                                           size.width, size.height));
	indicator->setAutoresizingMask (platform::NSViewMinXMargin | platform::NSViewMaxXMargin | platform::NSViewMinYMargin |
	                                platform::NSViewMaxYMargin);
	indicator->setIndeterminate (true);
	parentView->addSubview (indicator.get ());
	indicator->startAnimation (nullptr);
	spinner = indicator;
}

void RackBridgeView::removeRackViewAndSpinner ()
{
	if (spinner && spinner->superview () == parentView.get ())
		spinner->removeFromSuperview ();
	spinner = nullptr;
	if (rackView && rackView->superview () == parentView.get ())
		rackView->removeFromSuperview ();
	rackView = nullptr;
}

void RackBridgeView::showNote (const char* text, double top)
{
	if (note && note->superview () == parentView.get ())
		note->removeFromSuperview ();
	const platform::CGRect frame = parentView->frame ();
	note = platform::NSTextField::labelWithString (text);
	note->setFrame (platform::CGRectMake (0, top, frame.size.width, 24));
	note->setAutoresizingMask (platform::NSViewWidthSizable | platform::NSViewMinYMargin | platform::NSViewMaxYMargin);
	parentView->addSubview (note.get ());
}

void RackBridgeView::embed (platform::NSViewController* controller)
{
	if (!parentView)
		return;
	removeRackViewAndSpinner ();
	if (note && note->superview () == parentView.get ())
		note->removeFromSuperview ();
	note = nullptr;
	platform::NSView* view = controller ? controller->view () : nullptr;
	if (!view)
		return;
	// It fills the host's window from now on, as that window is now (hosts
	// may size it after attaching) and as it changes: its frame from an
	// earlier window would have this one's growth added to it.
	presentedSize = parentView->frame ().size;
	controller->setPreferredContentSize (presentedSize);
	parentView->addSubview (view);
	view->setAutoresizingMask (platform::NSViewWidthSizable | platform::NSViewHeightSizable);
	view->setFrame (parentView->bounds ());
	rackView = platform::StrongRef<platform::NSView>::retain (view);
}

void RackBridgeView::showRackStopped ()
{
	if (!parentView)
		return;
	if (rackView && rackView->superview () == parentView.get ())
		rackView->removeFromSuperview ();
	rackView = nullptr;
	if (!spinner)
		showSpinner ();
	const platform::CGRect frame = parentView->frame ();
	showNote ("The rack stopped. Bringing it back...", (frame.size.height + kSpinnerHeight) / 2 + 8);
}

void RackBridgeView::showGivenUp ()
{
	if (!parentView)
		return;
	removeRackViewAndSpinner ();
	const platform::CGRect frame = parentView->frame ();
	showNote ("The rack could not be brought back. Close the plug-in and open it again to retry.", (frame.size.height - 24) / 2);
}

void RackBridgeView::takeOut ()
{
	// Our windows leave the host's window now: hosts destroy it right after
	// this, which would take our windows with it (or leave them orphaned).
	if (parentView)
	{
		removeRackViewAndSpinner ();
		if (note && note->superview () == parentView.get ())
			note->removeFromSuperview ();
	}
	note = nullptr;
	parentView = nullptr;
}

bool RackBridgeView::takeRackWish (platform::NSViewController* controller, ViewRect& wanted)
{
	const platform::CGSize preferred = controller->preferredContentSize ();
	if (!(preferred.width >= 1 && preferred.height >= 1) || (preferred.width == presentedSize.width && preferred.height == presentedSize.height))
		return false;
	presentedSize = preferred;
	wanted = ViewRect (0, 0, static_cast<int32> (std::lround (preferred.width)), static_cast<int32> (std::lround (preferred.height)));
	return true;
}

void RackBridgeView::fillWindow (platform::NSViewController* controller, const ViewRect* given)
{
	// Only the view embedded here, and only while it is the controller's.
	if (!parentView || !rackView || !controller || controller->view () != rackView.get () || rackView->superview () != parentView.get ())
		return;
	// The host's window as it is now, not the size the host gave: hosts call
	// onSize before their window has grown (a JUCE host on Linux) as well as
	// after, and a window that autoresizes its subviews adds its growth to
	// the rack's view (sizable by its mask). Sized to onSize's size early, it
	// would get that growth on top, and the editor would double each time it
	// reopens. Only a window that leaves its subviews alone needs the given
	// size: nothing else sizes the rack's view there.
	const platform::CGRect frame = given && !parentView->autoresizesSubviews ()
	                                   ? platform::CGRectMake (0, 0, static_cast<double> (given->getWidth ()), static_cast<double> (given->getHeight ()))
	                                   : parentView->bounds ();
	rackView->setFrame (frame);
}

} // namespace tavok
