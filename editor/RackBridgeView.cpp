#include "editor/RackBridgeView.h"

#include "editor/HostRunLoop.h"
#include "processor/OstrelVST3BridgeProcessor.h"

#include "OstrelPlatform/Foundation/NSThread.h"

#include <algorithm>

namespace tavok {

using namespace Steinberg;

namespace {

constexpr int32 kMinimumWidth = 500;
constexpr int32 kMinimumHeight = 200;

} // namespace

RackBridgeView::RackBridgeView (Vst::EditController* controller, ViewRect* size) : EditorView (controller, size) {}

RackBridgeView::~RackBridgeView ()
{
	// A host that releases the view without calling removed (the API asks
	// for removed first; no host seen skipping it yet) must not keep running
	// our work, nor leave the processor holding this view.
	if (OstrelVST3BridgeProcessor* owner = processor ())
		owner->detachEditor (this);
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

tresult PLUGIN_API RackBridgeView::isPlatformTypeSupported (FIDString /*type*/)
{
	return kResultTrue;
}

tresult PLUGIN_API RackBridgeView::attached (void* parent, FIDString type)
{
	OstrelVST3BridgeProcessor* owner = processor ();
	if (!owner)
		return kResultOk;
	lendHostRunLoop ();
	const tresult result = owner->attachEditor (parent, type, this);
	if (result != kResultOk)
		returnHostRunLoop ();
	return result;
}

tresult PLUGIN_API RackBridgeView::removed ()
{
	if (OstrelVST3BridgeProcessor* owner = processor ())
		owner->detachEditor (this);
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
	owner->resizeEditor (*newSize);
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

} // namespace tavok
