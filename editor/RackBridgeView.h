// The plug-in's editor: a thin view that puts the rack's own view into the
// window the host opens.
#pragma once

#include "OstrelPlatform/AppKit/NSView.h"
#include "OstrelPlatform/Foundation/StrongRef.h"
#include "OstrelPlatform/HostRunLoop.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

namespace tavok {

class OstrelVST3BridgeProcessor;

class RackBridgeView : public Steinberg::Vst::EditorView
{
public:
	RackBridgeView (Steinberg::Vst::EditController* controller, Steinberg::ViewRect* size);
	~RackBridgeView () override;

	Steinberg::tresult PLUGIN_API isPlatformTypeSupported (Steinberg::FIDString type) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API attached (void* parent, Steinberg::FIDString type) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API removed () SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API onSize (Steinberg::ViewRect* newSize) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API canResize () SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API checkSizeConstraint (Steinberg::ViewRect* rect) SMTG_OVERRIDE;

	/** Asks the host for this size on its UI thread; whether it granted it
	    (its onSize follows, perhaps from inside the request). */
	bool askHostForSize (Steinberg::ViewRect size);

	//---What this view shows in the host's window. The processor calls these
	// with its editorMutex held, which keeps the fields below whole: the
	// host's UI thread and the main queue both come here.
	/** The view is attached to the host's window `parent`. */
	void showIn (platform::StrongRef<platform::NSView> parent);
	bool isShown () const { return parentView != nullptr; }
	/** While the rack's view is on its way: a spinner in the middle of the window. */
	void showSpinner ();
	/** The rack's view fills the host's window from now on, in the place of
	    the spinner, a note, or an earlier rack view. */
	void embed (platform::NSViewController* controller);
	/** The rack's unit went away: its view leaves the window, and the
	    spinner shows, with a line saying so, while a new one is on its way. */
	void showRackStopped ();
	/** No unit came back: the view and the spinner leave, and a line says what to do. */
	void showGivenUp ();
	/** Our views leave the host's window, which the host destroys next. */
	void takeOut ();
	/** Whether the rack's view controller prefers a size other than the one
	    presented; if so it is presented from now on, and `wanted` holds it. */
	bool takeRackWish (platform::NSViewController* controller, Steinberg::ViewRect& wanted);
	/** The rack's view takes the host window's size as it is now (the host
	    gave the editor a size, `given`, or refused the rack's wish). */
	void fillWindow (platform::NSViewController* controller, const Steinberg::ViewRect* given = nullptr);

private:
	/** The processor that made this view, or null for any other controller. */
	OstrelVST3BridgeProcessor* processor () const;
	void lendHostRunLoop ();
	void returnHostRunLoop ();
	/** The rack's view and the spinner leave the window. */
	void removeRackViewAndSpinner ();
	/** The note below (or in place of) the spinner says `text`. */
	void showNote (const char* text, double top);

	/** The host's run loop, lent to the main queue while this view is attached. */
	platform::StrongRef<platform::HostRunLoop> hostRunLoop;
	/** The host's window while attached. */
	platform::StrongRef<platform::NSView> parentView;
	platform::StrongRef<platform::NSProgressIndicator> spinner;
	/** The rack's view while it is in the host's window: one at a time. */
	platform::StrongRef<platform::NSView> rackView;
	/** Below the spinner while a unit that went away is being brought back,
	    or in its place once none came back. */
	platform::StrongRef<platform::NSTextField> note;
	/** The size this view last gave the rack's view controller as preferred,
	    or took from it: a preferred size other than this is the rack's wish. */
	platform::CGSize presentedSize {};
};

} // namespace tavok
