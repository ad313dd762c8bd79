// Views, as AppKit's NSView and NSViewController.
#pragma once

#include "Foundation/NSObject.h"
#include "Foundation/NSTypes.h"
#include "Foundation/StrongRef.h"

#include <string>

// A counted object that holds a frame and draws nothing itself. The constructor is protected, so
// outside code creates views through viewWithFrame (), which hands back a StrongRef.
class PLATFORM_API NSView : public NSObject
{
public:
	static StrongRef<NSView> viewWithFrame (CGRect frame);

	CGRect frame () const { return viewFrame; }
	// Only stores the rectangle; no layout or notification follows.
	void setFrame (CGRect frame) { viewFrame = frame; }
	std::string description () const override;
	const char* className () const override;

protected:
	explicit NSView (CGRect frame);

private:
	CGRect viewFrame;
};

class PLATFORM_API NSViewController : public NSObject
{
public:
	static StrongRef<NSViewController> viewControllerWithView (NSView* view);

	/** Not retained for the caller. */
	NSView* view () const { return controllerView.get (); }
	CGSize preferredContentSize () const { return preferredSize; }
	// Records a wish only: the frame of the controlled view stays as it is.
	void setPreferredContentSize (CGSize size) { preferredSize = size; }
	const char* className () const override;

protected:
	explicit NSViewController (NSView* view);

private:
	// Holds a reference, so the view lives at least as long as its controller.
	StrongRef<NSView> controllerView;
	CGSize preferredSize;
};
