// The views' on-screen side on macOS: each platform view in a host's window
// has a view of AppKit's, its peer. Views the system made (the host's, the
// rack's) are their own peers; the others get one while they are shown.
#include "ClassNames.h"
#include "Native.h"

#include "WindowSystem.h"

#include <cstring>

/** Platform views are flipped: their origin is the top-left corner. */
@interface OstrelPlatformFlippedView : NSView
@end

@implementation OstrelPlatformFlippedView
- (BOOL)isFlipped
{
	return YES;
}
@end

namespace platform {

struct ViewWindow
{
	// A constructor rather than aggregate initialisation: clang's analyzer
	// loses the flag when the struct also holds an ARC pointer.
	ViewWindow (::NSView* peer, bool adopted) : peer (peer), adopted (adopted) {}

	::NSView* peer;
	bool adopted; // made by the system, not by us: never taken apart here
};

namespace {

::NSView* peerOf (const NSView* view)
{
	ViewWindow* window = WindowSystem::windowOf (view);
	return window ? window->peer : nil;
}

/** A platform frame (flipped) in the terms of an AppKit superview, and back:
    the same flip both ways. */
NSRect nativeRect (CGRect frame, ::NSView* superview)
{
	double y = frame.origin.y;
	if (superview && !superview.isFlipped)
		y = superview.bounds.size.height - frame.origin.y - frame.size.height;
	return NSMakeRect (frame.origin.x, y, frame.size.width, frame.size.height);
}

CGRect platformRect (NSRect rect, ::NSView* superview)
{
	const NSRect flipped = nativeRect (CGRectMake (rect.origin.x, rect.origin.y, rect.size.width, rect.size.height), superview);
	return CGRectMake (flipped.origin.x, flipped.origin.y, flipped.size.width, flipped.size.height);
}

NSRect nativeFrame (const NSView* view, ::NSView* superview)
{
	return nativeRect (view->frame (), superview);
}

NSAutoresizingMaskOptions nativeMask (NSUInteger mask, ::NSView* superview)
{
	// The same bits as AppKit's; top and bottom swap where the superview is not flipped.
	NSUInteger result = mask & ~static_cast<NSUInteger> (NSViewMinYMargin | NSViewMaxYMargin);
	const bool flipped = !superview || superview.isFlipped;
	if (mask & NSViewMinYMargin)
		result |= flipped ? NSViewMinYMargin : NSViewMaxYMargin;
	if (mask & NSViewMaxYMargin)
		result |= flipped ? NSViewMaxYMargin : NSViewMinYMargin;
	return static_cast<NSAutoresizingMaskOptions> (result);
}

void showProgress (NSProgressIndicator* indicator, ::NSProgressIndicator* peer)
{
	peer.style = indicator->style () == NSProgressIndicatorStyleSpinning ? ::NSProgressIndicatorStyleSpinning
	                                                                     : ::NSProgressIndicatorStyleBar;
	peer.indeterminate = indicator->isIndeterminate ();
	if (indicator->isAnimating ())
		[peer startAnimation:nil];
	else
		[peer stopAnimation:nil];
}

::NSView* makePeer (NSView* view)
{
	const CGRect frame = view->frame ();
	const NSRect rect = NSMakeRect (frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
	if (auto* indicator = dynamic_cast<NSProgressIndicator*> (view))
	{
		::NSProgressIndicator* peer = [[::NSProgressIndicator alloc] initWithFrame:rect];
		showProgress (indicator, peer);
		return peer;
	}
	if (auto* label = dynamic_cast<NSTextField*> (view))
	{
		::NSTextField* peer = [::NSTextField labelWithString:(nativeString (label->stringValue ()) ?: @"")];
		peer.frame = rect;
		peer.alignment = NSTextAlignmentCenter;
		return peer;
	}
	return [[OstrelPlatformFlippedView alloc] initWithFrame:rect];
}

void show (NSView* view, ::NSView* superview)
{
	ViewWindow*& window = WindowSystem::windowOf (view);
	if (!window)
		window = new ViewWindow (makePeer (view), false);
	::NSView* peer = window->peer;
	// A view of the system's keeps its own frame and mask.
	if (!window->adopted)
	{
		peer.frame = nativeFrame (view, superview);
		peer.autoresizingMask = nativeMask (view->autoresizingMask (), superview);
		peer.autoresizesSubviews = view->autoresizesSubviews ();
	}
	[superview addSubview:peer];
	for (const StrongRef<NSView>& child : WindowSystem::childrenOf (view))
		show (child.get (), peer);
	view->viewDidMoveToWindow ();
}

void hide (NSView* view)
{
	for (const StrongRef<NSView>& child : WindowSystem::childrenOf (view))
		hide (child.get ());
	ViewWindow*& window = WindowSystem::windowOf (view);
	if (!window)
		return;
	if (!window->adopted)
	{
		delete window;
		window = nullptr;
	}
	view->viewDidMoveToWindow ();
}

/** A view of the system's: its frame and autoresizing settings are the
    system view's own, read and written there (in the platform's flipped
    terms). */
class NativeView final : public NSView
{
public:
	explicit NativeView (::NSView* native) : NSView (CGRectMake (0, 0, 0, 0))
	{
		WindowSystem::windowOf (this) = new ViewWindow (native, true);
	}

	CGRect frame () const override
	{
		@autoreleasepool
		{
			::NSView* native = peerOf (this);
			return platformRect (native.frame, native.superview);
		}
	}

	void setFrame (CGRect frame) override
	{
		// AppKit resizes the system view's subviews itself.
		@autoreleasepool
		{
			::NSView* native = peerOf (this);
			native.frame = nativeRect (frame, native.superview);
		}
	}

	NSUInteger autoresizingMask () const override
	{
		::NSView* native = peerOf (this);
		return nativeMask (native.autoresizingMask, native.superview);
	}

	void setAutoresizingMask (NSUInteger mask) override
	{
		::NSView* native = peerOf (this);
		native.autoresizingMask = nativeMask (mask, native.superview);
	}

	bool autoresizesSubviews () const override { return peerOf (this).autoresizesSubviews; }

	void setAutoresizesSubviews (bool flag) override { peerOf (this).autoresizesSubviews = flag; }

	const char* className () const override { return object_getClassName (peerOf (this)); }
};

} // namespace

std::recursive_mutex& WindowSystem::viewsMutex ()
{
	static std::recursive_mutex mutex;
	return mutex;
}

void WindowSystem::adoptHostWindow (NSHostWindowView*) {}

void WindowSystem::viewAdded (NSView* parent, NSView* child)
{
	if (::NSView* superview = peerOf (parent))
		show (child, superview);
}

void WindowSystem::viewRemoved (NSView* child)
{
	if (::NSView* peer = peerOf (child))
	{
		[peer removeFromSuperview];
		hide (child);
	}
}

void WindowSystem::frameChanged (NSView* view)
{
	if (::NSView* peer = peerOf (view))
		if (peer.superview)
			peer.frame = nativeFrame (view, peer.superview);
}

void WindowSystem::subviewWillResize (NSView*) {}

void WindowSystem::viewDestroyed (NSView* view)
{
	ViewWindow*& window = windowOf (view);
	if (!window)
		return;
	if (!window->adopted)
		[window->peer removeFromSuperview];
	delete window;
	window = nullptr;
}

// AppKit animates the indicator's peer.
bool WindowSystem::animatesProgressItself ()
{
	return true;
}

void WindowSystem::needsDisplay (NSView* view)
{
	::NSView* peer = peerOf (view);
	if (auto* indicator = dynamic_cast<NSProgressIndicator*> (view); indicator && [peer isKindOfClass:[::NSProgressIndicator class]])
		showProgress (indicator, (::NSProgressIndicator*) peer);
	[peer setNeedsDisplay:YES];
}

bool WindowSystem::isInWindow (const NSView* view)
{
	return peerOf (view).window != nil;
}

// AppKit draws the indicator's and the label's peers itself.
void NSProgressIndicator::drawRect (CGRect) {}

void NSTextField::drawRect (CGRect) {}

StrongRef<NSView> wrapNativeView (::NSView* view)
{
	if (!view)
		return nullptr;
	return StrongRef<NSView>::adopt (new NativeView (view));
}

bool canHostParentOfType (const char* type)
{
	return type && std::strcmp (type, kPlatformTypeNSView) == 0;
}

StrongRef<NSView> viewForHostParent (void* parent, const char* type)
{
	if (!canHostParentOfType (type) || !parent)
		return nullptr;
	return wrapNativeView ((__bridge ::NSView*) parent);
}

} // namespace platform
