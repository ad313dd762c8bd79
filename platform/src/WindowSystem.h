// The views' on-screen side: X11 child windows, their events and drawing.
// Views call in here whenever the tree changes; everything no-ops while no
// view hangs in a host window or no display could be opened.
#pragma once

#include "OstrelPlatform/AppKit/NSView.h"

#include <mutex>

namespace platform {

class WindowSystem
{
public:
	/** Held while a view tree changes, draws or handles an event. */
	static std::recursive_mutex& viewsMutex ();

	/** Gives a host window view its window: its size, its events. */
	static void adoptHostWindow (NSHostWindowView* view);
	/** `child` was added to `parent`: on screen when the parent is. */
	static void viewAdded (NSView* parent, NSView* child);
	/** `child` is leaving its superview: off screen, its windows kept hidden. */
	static void viewRemoved (NSView* child);
	static void frameChanged (NSView* view);
	/** Before a subview of `parent` is resized: a host window's view takes the
	    window's size now, as the host has resized it already (its size
	    change may still be on its way to us). */
	static void subviewWillResize (NSView* parent);
	/** A host window view's frame, brought to its window's size now (its
	    subviews follow); the frame as it is where there is no window. */
	static CGRect hostWindowFrame (NSHostWindowView* view);
	/** The view's window goes, and with it those of its subviews. */
	static void viewDestroyed (NSView* view);
	static void needsDisplay (NSView* view);
	static bool isInWindow (const NSView* view);
	/** True where a progress indicator's on-screen side animates by itself. */
	static bool animatesProgressItself ();

	/** For the implementation: the parts of NSView it works on. */
	static ViewWindow*& windowOf (const NSView* view) { return const_cast<NSView*> (view)->window; }
	static const std::vector<StrongRef<NSView>>& childrenOf (const NSView* view) { return view->children; }
	static void setFrameFromWindow (NSView* view, CGRect frame) { view->NSView::setFrame (frame); }
	static void setContext (NSGraphicsContext& context, CGContextRef cairo) { context.context = cairo; }
};

} // namespace platform
