// The plug-in's editor: a thin view that puts the rack's own view into the
// window the host opens.
#pragma once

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

private:
	/** The processor that made this view, or null for any other controller. */
	OstrelVST3BridgeProcessor* processor () const;
	void lendHostRunLoop ();
	void returnHostRunLoop ();

	/** The host's run loop, lent to the main queue while this view is attached. */
	platform::StrongRef<platform::HostRunLoop> hostRunLoop;
};

} // namespace tavok
