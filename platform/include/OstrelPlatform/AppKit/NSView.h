// Views, as AppKit's NSView, NSViewController and NSProgressIndicator. A
// tree of views is exact and inspectable everywhere; once it hangs in a host
// window it is also on screen (X11 child windows drawn with cairo). Views are
// flipped: the origin is the top-left corner. Use them on the main thread.
#pragma once

#include "OstrelPlatform/Foundation/NSKeyValueObserving.h"
#include "OstrelPlatform/Foundation/NSObject.h"
#include "OstrelPlatform/Foundation/NSTimer.h"
#include "OstrelPlatform/Foundation/NSTypes.h"
#include "OstrelPlatform/Foundation/StrongRef.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct _cairo;

namespace platform {

enum : NSUInteger
{
	NSViewNotSizable = 0,
	NSViewMinXMargin = 1,
	NSViewWidthSizable = 2,
	NSViewMaxXMargin = 4,
	NSViewMinYMargin = 8,
	NSViewHeightSizable = 16,
	NSViewMaxYMargin = 32,
};

struct ViewWindow;
class WindowSystem;

/** cairo's context: what Core Graphics' context is on this platform. */
using CGContextRef = ::_cairo*;

/** The context views draw into, valid during drawRect. */
class OSTREL_PLATFORM_API NSGraphicsContext
{
public:
	/** The context of the drawRect running on this thread, or null. */
	static NSGraphicsContext* currentContext ();
	CGContextRef CGContext () const { return context; }

private:
	friend class platform::WindowSystem;
	CGContextRef context = nullptr;
};

/** A mouse event, located in the receiving view's coordinates. */
class OSTREL_PLATFORM_API NSEvent
{
public:
	NSEvent (CGPoint location, NSInteger clickCount) : location (location), clicks (clickCount) {}
	CGPoint locationInView () const { return location; }
	NSInteger clickCount () const { return clicks; }

private:
	CGPoint location;
	NSInteger clicks;
};

/** A view owns its subviews (one reference each); its superview is not retained. */
class OSTREL_PLATFORM_API NSView : public NSObject
{
public:
	static StrongRef<NSView> viewWithFrame (CGRect frame);

	/** Virtual, as a view standing for a view of the system's reads the system's. */
	virtual CGRect frame () const { return viewFrame; }
	/** The frame's size at origin (0, 0). */
	CGRect bounds () const { return CGRect {{0, 0}, frame ().size}; }
	/** Moves and resizes; subviews follow their autoresizing masks. */
	virtual void setFrame (CGRect frame);

	NSView* superview () const { return parent; }
	/** In order, back to front. Not retained for the caller. */
	std::vector<NSView*> subviews () const;
	/** Appends `view` in front, taking it out of any other superview first. */
	void addSubview (NSView* view);
	void removeFromSuperview ();

	virtual NSUInteger autoresizingMask () const { return resizingMask; }
	virtual void setAutoresizingMask (NSUInteger mask) { resizingMask = mask; }
	/** Whether a change of this view's size resizes its subviews by their
	    masks (AppKit's default, true); when false they keep their frames. */
	virtual bool autoresizesSubviews () const { return resizesSubviews; }
	virtual void setAutoresizesSubviews (bool flag) { resizesSubviews = flag; }

	/** True while the view is on screen: in a host window that still exists. */
	bool isInWindow () const;
	/** Asks for drawRect on the main thread; nothing while not in a window. */
	void setNeedsDisplay (bool flag);
	/** Draws the view into NSGraphicsContext's current context; the base draws nothing. */
	virtual void drawRect (CGRect dirtyRect);
	/** Mouse events; the base passes them to the superview, as a responder chain does. */
	virtual void mouseDown (const NSEvent& event);
	virtual void mouseDragged (const NSEvent& event);
	virtual void mouseUp (const NSEvent& event);
	/** Called when the view comes into a window or leaves it. */
	virtual void viewDidMoveToWindow () {}

	std::string description () const override;
	const char* className () const override;

protected:
	explicit NSView (CGRect frame);
	~NSView () override;
	void resizeSubviewsWithOldSize (CGSize oldSize);

private:
	friend class platform::WindowSystem;
	CGRect viewFrame;
	NSView* parent = nullptr;
	std::vector<StrongRef<NSView>> children;
	NSUInteger resizingMask = NSViewNotSizable;
	bool resizesSubviews = true;
	bool resizingSubviews = false;
	platform::ViewWindow* window = nullptr; // the view's on-screen window, if any
};

/** A view the user changes a value with, as AppKit's NSControl: when the
    user sets a value, the control's action runs. */
class OSTREL_PLATFORM_API NSControl : public NSView
{
public:
	using Action = std::function<void (NSControl* sender)>;

	NSInteger tag () const { return controlTag; }
	void setTag (NSInteger tag) { controlTag = tag; }
	virtual double doubleValue () const { return value; }
	/** Sets the value as a program does: no action runs. */
	virtual void setDoubleValue (double newValue) { value = newValue; }
	void setAction (Action newAction) { action = std::move (newAction); }
	/** What a user's gesture does: the value changes, then the action runs. */
	void takeValueFromUser (double newValue);
	const char* className () const override;

protected:
	explicit NSControl (CGRect frame);

private:
	NSInteger controlTag = 0;
	double value = 0;
	Action action;
};

class OSTREL_PLATFORM_API NSViewController : public NSObject
{
public:
	static StrongRef<NSViewController> viewControllerWithView (NSView* view);

	/** Not retained for the caller. */
	NSView* view () const { return controllerView.get (); }
	void setView (NSView* view) { controllerView = StrongRef<NSView>::retain (view); }
	/** The size the view's content prefers: set by the controller itself
	    (its content changed, perhaps on a thread of its own) or by the
	    presenting side (the size it shows); read from any thread. */
	virtual CGSize preferredContentSize () const;
	/** Sets it; observers of "preferredContentSize" hear of every set, on
	    the setting thread. Subclasses may follow it. */
	virtual void setPreferredContentSize (CGSize size);
	/** Key-value observing of the controller's properties. */
	virtual StrongRef<NSKeyValueObservation> observeValueForKeyPath (std::string keyPath, std::function<void ()> handler);
	const char* className () const override;

protected:
	explicit NSViewController (NSView* view);

private:
	StrongRef<NSView> controllerView;
	mutable std::mutex preferredSizeMutex;
	CGSize preferredSize;
	NSKeyValueObservers keyValueObservers;
};

enum NSProgressIndicatorStyle : NSUInteger
{
	NSProgressIndicatorStyleBar = 0,
	NSProgressIndicatorStyleSpinning = 1,
};

class OSTREL_PLATFORM_API NSProgressIndicator : public NSView
{
public:
	static StrongRef<NSProgressIndicator> initWithFrame (CGRect frame);

	bool isIndeterminate () const { return indeterminate; }
	void setIndeterminate (bool value) { indeterminate = value; }
	bool isAnimating () const { return animating; }
	void startAnimation (void* sender);
	void stopAnimation (void* sender);
	/** A bar unless set otherwise, as AppKit's. */
	NSProgressIndicatorStyle style () const { return indicatorStyle; }
	void setStyle (NSProgressIndicatorStyle value);
	/** The size AppKit gives the style at the regular control size: a
	    spinner 32 by 32, a bar 20 high (its width kept). */
	void sizeToFit ();
	/** Where the indeterminate animation is, 0 to 1; it moves while animating in a window. */
	double animationPhase () const { return phase; }
	void drawRect (CGRect dirtyRect) override;
	void viewDidMoveToWindow () override;
	const char* className () const override;

private:
	explicit NSProgressIndicator (CGRect frame);
	~NSProgressIndicator () override;
	void updateAnimationTimer ();
	bool indeterminate = false;
	bool animating = false;
	NSProgressIndicatorStyle indicatorStyle = NSProgressIndicatorStyleBar;
	double phase = 0;
	StrongRef<NSTimer> animationTimer;
};

/** A line of text that shows and is not edited, as NSTextField's label. */
class OSTREL_PLATFORM_API NSTextField : public NSView
{
public:
	static StrongRef<NSTextField> labelWithString (std::string text);
	const std::string& stringValue () const { return text; }
	void drawRect (CGRect dirtyRect) override;
	const char* className () const override;

private:
	explicit NSTextField (std::string text);
	std::string text;
};

#if defined(__APPLE__)
/** The platform type macOS VST 3 hosts use: the parent is an AppKit NSView. */
constexpr const char* kPlatformTypeNSView = "NSView";
#else
/** The platform type of a parent handle that is one of this platform's own NSView objects (test hosts). */
constexpr const char* kPlatformTypeNSView = "OstrelNSView";
#endif
/** The platform type Linux VST 3 hosts use: the parent is an X11 window id. */
constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

/** A view standing for a host's X11 window: its frame is the window's size
    now (read from the server, as a Mac view's frame is the system's; its
    subviews follow a change), its subviews are child windows. */
class OSTREL_PLATFORM_API NSHostWindowView : public NSView
{
public:
	uint64_t windowID () const { return hostWindow; }
	CGRect frame () const override;
	const char* className () const override;

private:
	friend OSTREL_PLATFORM_API StrongRef<NSView> viewForHostParent (void* parent, const char* type);
	explicit NSHostWindowView (uint64_t window);
	uint64_t hostWindow;
};

/** The view that stands for a host's parent handle: the view itself for
    kPlatformTypeNSView (on macOS, a view standing for the host's AppKit
    view), an adopted host window for an X11 window id, null
    for any other type (the handle is then never touched). */
OSTREL_PLATFORM_API StrongRef<NSView> viewForHostParent (void* parent, const char* type);

/** Whether viewForHostParent takes a parent of the type: kPlatformTypeNSView,
    and on Linux kPlatformTypeX11EmbedWindowID too. */
OSTREL_PLATFORM_API bool canHostParentOfType (const char* type);

} // namespace platform
