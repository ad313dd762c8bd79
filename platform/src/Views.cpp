/*
 * Keeps a tree of views and tells WindowSystem of each change to it, so that what is on screen can
 * follow. A view owns its children through strong references, while a child points back at its
 * parent with a bare pointer that removal or the parent's destructor clears. Tree and frame
 * changes hold one shared recursive mutex, as they nest: a new size runs down through the
 * children's own setFrame, and adding a view first removes it elsewhere. Mouse events go the other
 * way, from view to superview. Controls, labels, progress indicators and view controllers build on
 * this.
 */
#include "OstrelPlatform/AppKit/NSView.h"

#include "WindowSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace platform {

using ViewsLock = std::lock_guard<std::recursive_mutex>;

NSView::NSView (CGRect frame) : viewFrame (frame) {}

NSView::~NSView ()
{
	ViewsLock lock (WindowSystem::viewsMutex ());
	WindowSystem::viewDestroyed (this);
	// A child that someone else still references outlives this view, and would otherwise keep a
	// dangling parent.
	for (auto& child : children)
		child->parent = nullptr;
}

StrongRef<NSView> NSView::viewWithFrame (CGRect frame)
{
	return StrongRef<NSView>::adopt (new NSView (frame));
}

void NSView::setFrame (CGRect frame)
{
	ViewsLock lock (WindowSystem::viewsMutex ());
	// Only a resize from outside: one the parent makes is from a size it knows.
	if (parent && !parent->resizingSubviews)
		WindowSystem::subviewWillResize (parent);
	// Read only after subviewWillResize: that call may resize the parent, whose autoresizing can
	// come back and change this very frame.
	const CGSize oldSize = viewFrame.size;
	viewFrame = frame;
	WindowSystem::frameChanged (this);
	// A mere move stops here, since subview frames are relative to this view's origin.
	if ((oldSize.width != frame.size.width || oldSize.height != frame.size.height) && autoresizesSubviews ())
		resizeSubviewsWithOldSize (oldSize);
}

namespace {

/** Spreads a change of the parent's extent over the flexible parts of one
    axis in proportion to their current extents, as AppKit does (evenly when
    they are all zero), so that a grid of flexible views scales as a grid. */
void autoresizeAxis (double delta, double oldExtent, bool minFlexible, bool sizeFlexible, bool maxFlexible,
                     double& origin, double& size)
{
	const int flexible = int (minFlexible) + int (sizeFlexible) + int (maxFlexible);
	if (flexible == 0 || delta == 0)
		return;
	// A fixed part counts as 0 and so gets no share. With all three flexible, an old extent of
	// 100, origin 20, size 60 and delta 50, the parts are 20, 60 and 20: the origin grows by 10 to
	// 30, the size by 30 to 90, and the far margin is left with the remaining 30.
	const double minPart = minFlexible ? std::max (0.0, origin) : 0;
	const double sizePart = sizeFlexible ? std::max (0.0, size) : 0;
	const double maxPart = maxFlexible ? std::max (0.0, oldExtent - origin - size) : 0;
	const double total = minPart + sizePart + maxPart;
	const double minShare = total > 0 ? delta * minPart / total : (minFlexible ? delta / flexible : 0);
	const double sizeShare = total > 0 ? delta * sizePart / total : (sizeFlexible ? delta / flexible : 0);
	origin += minShare;
	size = std::max (0.0, size + sizeShare);
}

} // namespace

void NSView::resizeSubviewsWithOldSize (CGSize oldSize)
{
	const double dw = viewFrame.size.width - oldSize.width;
	const double dh = viewFrame.size.height - oldSize.height;
	// While this is set, a child's setFrame doesn't report an outside resize. The former value is
	// put back at the end, so a nested pass doesn't clear the flag for the outer one.
	const bool wasResizing = std::exchange (resizingSubviews, true);
	for (auto& child : children)
	{
		const NSUInteger mask = child->autoresizingMask ();
		if (mask == NSViewNotSizable)
			continue;
		CGRect frame = child->frame ();
		autoresizeAxis (dw, oldSize.width, mask & NSViewMinXMargin, mask & NSViewWidthSizable, mask & NSViewMaxXMargin,
		                frame.origin.x, frame.size.width);
		autoresizeAxis (dh, oldSize.height, mask & NSViewMinYMargin, mask & NSViewHeightSizable,
		                mask & NSViewMaxYMargin, frame.origin.y, frame.size.height);
		child->setFrame (frame);
	}
	resizingSubviews = wasResizing;
}

std::vector<NSView*> NSView::subviews () const
{
	ViewsLock lock (WindowSystem::viewsMutex ());
	// A copy, so the caller may change the tree while looping over it; the pointers in it hold no
	// reference.
	std::vector<NSView*> views;
	for (const auto& child : children)
		views.push_back (child.get ());
	return views;
}

void NSView::addSubview (NSView* view)
{
	if (!view || view == this)
		return;
	ViewsLock lock (WindowSystem::viewsMutex ());
	// Taken before the removal, as the old superview's reference may be the last one. Adding a
	// view again to the same parent moves it to the end of the list.
	StrongRef<NSView> keep = StrongRef<NSView>::retain (view);
	view->removeFromSuperview ();
	view->parent = this;
	children.push_back (std::move (keep));
	WindowSystem::viewAdded (this, view);
}

void NSView::removeFromSuperview ()
{
	ViewsLock lock (WindowSystem::viewsMutex ());
	NSView* from = parent;
	if (!from)
		return;
	WindowSystem::viewRemoved (this);
	parent = nullptr;
	auto it = std::find_if (from->children.begin (), from->children.end (),
	                        [this] (const StrongRef<NSView>& child) { return child.get () == this; });
	if (it != from->children.end ())
	{
		// Moved out first, so that the list is whole again before a last reference goes. That may
		// destroy this view, so nothing after it may touch a member.
		StrongRef<NSView> released = std::move (*it);
		from->children.erase (it);
	}
}

bool NSView::isInWindow () const
{
	return WindowSystem::isInWindow (this);
}

void NSView::setNeedsDisplay (bool flag)
{
	if (flag)
		WindowSystem::needsDisplay (this);
}

void NSView::drawRect (CGRect) {}

namespace {

NSEvent inSuperview (const NSEvent& event, const NSView& view)
{
	const CGPoint at = event.locationInView ();
	// A click at (5, 7) in a view whose frame starts at (20, 10) reaches the superview as (25,
	// 17).
	return NSEvent (CGPoint {at.x + view.frame ().origin.x, at.y + view.frame ().origin.y}, event.clickCount ());
}

} // namespace

void NSView::mouseDown (const NSEvent& event)
{
	if (parent)
		parent->mouseDown (inSuperview (event, *this));
}

void NSView::mouseDragged (const NSEvent& event)
{
	if (parent)
		parent->mouseDragged (inSuperview (event, *this));
}

void NSView::mouseUp (const NSEvent& event)
{
	if (parent)
		parent->mouseUp (inSuperview (event, *this));
}

std::string NSView::description () const
{
	char text[200];
	std::snprintf (text, sizeof text, "<%s: %p; frame = (%g %g; %g %g)>", className (), static_cast<const void*> (this),
	               viewFrame.origin.x, viewFrame.origin.y, viewFrame.size.width, viewFrame.size.height);
	return text;
}

const char* NSView::className () const
{
	return "NSView";
}

NSControl::NSControl (CGRect frame) : NSView (frame) {}

void NSControl::takeValueFromUser (double newValue)
{
	// Set before the action runs, so that the action reads the new value.
	setDoubleValue (newValue);
	if (action)
		action (this);
}

const char* NSControl::className () const
{
	return "NSControl";
}

NSViewController::NSViewController (NSView* view) : controllerView (StrongRef<NSView>::retain (view)) {}

StrongRef<NSViewController> NSViewController::viewControllerWithView (NSView* view)
{
	return StrongRef<NSViewController>::adopt (new NSViewController (view));
}

CGSize NSViewController::preferredContentSize () const
{
	std::lock_guard<std::mutex> lock (preferredSizeMutex);
	return preferredSize;
}

void NSViewController::setPreferredContentSize (CGSize size)
{
	{
		// Released before the observers are told: the mutex isn't recursive, and a handler may
		// well ask for the size.
		std::lock_guard<std::mutex> lock (preferredSizeMutex);
		preferredSize = size;
	}
	keyValueObservers.didChangeValueForKey ("preferredContentSize");
}

StrongRef<NSKeyValueObservation> NSViewController::observeValueForKeyPath (std::string keyPath, std::function<void ()> handler)
{
	return keyValueObservers.observe (std::move (keyPath), std::move (handler));
}

const char* NSViewController::className () const
{
	return "NSViewController";
}

// The width is 7 per byte of text, at least 1: "Gain" gets 28. The base is initialized before the
// member, so the size is read before the text is moved away.
NSTextField::NSTextField (std::string text) : NSView (CGRect {{0, 0}, {std::max (1.0, 7.0 * double (text.size ())), 20}}), text (std::move (text)) {}

StrongRef<NSTextField> NSTextField::labelWithString (std::string text)
{
	return StrongRef<NSTextField>::adopt (new NSTextField (std::move (text)));
}

const char* NSTextField::className () const
{
	return "NSTextField";
}

NSProgressIndicator::NSProgressIndicator (CGRect frame) : NSView (frame) {}

StrongRef<NSProgressIndicator> NSProgressIndicator::initWithFrame (CGRect frame)
{
	return StrongRef<NSProgressIndicator>::adopt (new NSProgressIndicator (frame));
}

NSProgressIndicator::~NSProgressIndicator ()
{
	// The timer's handler captures a bare this, so the timer must not fire once the indicator is
	// gone.
	if (animationTimer)
		animationTimer->invalidate ();
}

void NSProgressIndicator::setStyle (NSProgressIndicatorStyle value)
{
	indicatorStyle = value;
	setNeedsDisplay (true);
}

void NSProgressIndicator::sizeToFit ()
{
	CGRect fitted = frame ();
	if (indicatorStyle == NSProgressIndicatorStyleSpinning)
		fitted.size = CGSize {32, 32};
	else
		fitted.size.height = 20;
	setFrame (fitted);
}

void NSProgressIndicator::startAnimation (void*)
{
	animating = true;
	updateAnimationTimer ();
	setNeedsDisplay (true);
}

void NSProgressIndicator::stopAnimation (void*)
{
	animating = false;
	updateAnimationTimer ();
	setNeedsDisplay (true);
}

void NSProgressIndicator::viewDidMoveToWindow ()
{
	updateAnimationTimer ();
}

// Brings the timer in line with the current state, and may be called any number of times: a second
// start keeps the running timer.
void NSProgressIndicator::updateAnimationTimer ()
{
	// The animation runs only where it can be seen.
	const bool wanted = animating && indeterminate && isInWindow () && !WindowSystem::animatesProgressItself ();
	if (wanted && !animationTimer)
	{
		animationTimer = NSTimer::scheduledTimerWithTimeInterval (1.0 / 30, true, [this] (NSTimer*) {
			// At 30 steps a second, one cycle takes 45 steps, or 1.5 seconds; fmod keeps the phase
			// below 1.
			phase = std::fmod (phase + 1.0 / 45, 1.0);
			setNeedsDisplay (true);
		});
	}
	else if (!wanted && animationTimer)
	{
		animationTimer->invalidate ();
		animationTimer = nullptr;
	}
}

const char* NSProgressIndicator::className () const
{
	return "NSProgressIndicator";
}

} // namespace platform
