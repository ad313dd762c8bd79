#include "AppKit/NSView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

NSView::NSView (CGRect frame) : viewFrame (frame) {}

NSView::~NSView ()
{
	for (auto& child : children)
		child->parent = nullptr;
}

StrongRef<NSView> NSView::viewWithFrame (CGRect frame)
{
	return StrongRef<NSView>::adopt (new NSView (frame));
}

void NSView::setFrame (CGRect frame)
{
	const CGSize oldSize = viewFrame.size;
	viewFrame = frame;
	if (oldSize.width != frame.size.width || oldSize.height != frame.size.height)
		resizeSubviewsWithOldSize (oldSize);
}

namespace {

/** Spreads a change of the parent's extent evenly over the flexible parts of one axis. */
void autoresizeAxis (double delta, bool minFlexible, bool sizeFlexible, bool maxFlexible, double& origin, double& size)
{
	const int flexible = int (minFlexible) + int (sizeFlexible) + int (maxFlexible);
	if (flexible == 0 || delta == 0)
		return;
	const double share = delta / flexible;
	if (minFlexible)
		origin += share;
	if (sizeFlexible)
		size = std::max (0.0, size + share);
}

} // namespace

void NSView::resizeSubviewsWithOldSize (CGSize oldSize)
{
	const double dw = viewFrame.size.width - oldSize.width;
	const double dh = viewFrame.size.height - oldSize.height;
	for (auto& child : children)
	{
		const NSUInteger mask = child->resizingMask;
		if (mask == NSViewNotSizable)
			continue;
		CGRect frame = child->viewFrame;
		autoresizeAxis (dw, mask & NSViewMinXMargin, mask & NSViewWidthSizable, mask & NSViewMaxXMargin, frame.origin.x,
		                frame.size.width);
		autoresizeAxis (dh, mask & NSViewMinYMargin, mask & NSViewHeightSizable, mask & NSViewMaxYMargin, frame.origin.y,
		                frame.size.height);
		child->setFrame (frame);
	}
}

std::vector<NSView*> NSView::subviews () const
{
	std::vector<NSView*> views;
	for (const auto& child : children)
		views.push_back (child.get ());
	return views;
}

void NSView::addSubview (NSView* view)
{
	if (!view || view == this)
		return;
	StrongRef<NSView> keep = StrongRef<NSView>::retain (view);
	view->removeFromSuperview ();
	view->parent = this;
	children.push_back (std::move (keep));
}

void NSView::removeFromSuperview ()
{
	NSView* from = parent;
	if (!from)
		return;
	parent = nullptr;
	auto it = std::find_if (from->children.begin (), from->children.end (),
	                        [this] (const StrongRef<NSView>& child) { return child.get () == this; });
	if (it != from->children.end ())
	{
		StrongRef<NSView> released = std::move (*it);
		from->children.erase (it);
	}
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

const char* NSViewController::className () const
{
	return "NSViewController";
}

NSProgressIndicator::NSProgressIndicator (CGRect frame) : NSView (frame) {}

StrongRef<NSProgressIndicator> NSProgressIndicator::initWithFrame (CGRect frame)
{
	return StrongRef<NSProgressIndicator>::adopt (new NSProgressIndicator (frame));
}

void NSProgressIndicator::startAnimation (void*)
{
	animating = true;
}

void NSProgressIndicator::stopAnimation (void*)
{
	animating = false;
}

const char* NSProgressIndicator::className () const
{
	return "NSProgressIndicator";
}

namespace platform {

NSHostWindowView::NSHostWindowView (uint64_t window) : NSView (CGRect {}), window (window) {}

const char* NSHostWindowView::className () const
{
	return "NSHostWindowView";
}

StrongRef<NSView> viewForHostParent (void* parent, const char* type)
{
	if (!parent || !type)
		return nullptr;
	if (std::strcmp (type, kPlatformTypeNSView) == 0)
		return StrongRef<NSView>::retain (static_cast<NSView*> (parent));
	if (std::strcmp (type, kPlatformTypeX11EmbedWindowID) == 0)
		return StrongRef<NSView>::adopt (new NSHostWindowView (reinterpret_cast<uintptr_t> (parent)));
	return nullptr;
}

} // namespace platform
