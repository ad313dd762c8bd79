// The rack's own view: one knob per parameter, with its name and value.
// Dragging a knob sets the parameter and tells the host through an
// automation event of type 999; the knobs follow the parameters' values
// whatever changes them (automation, a restored state).
#pragma once

#include "OstrelPlatform/AppKit/NSView.h"
#include "OstrelPlatform/AudioToolbox/AUParameters.h"

#include <string>

namespace rack {

constexpr platform::AUParameterAutomationEventType kViewEditEventType = 999;

/** A knob for one parameter: its tag is the address, its value the parameter's (0 to 100). */
class RackControl : public platform::NSControl
{
public:
	RackControl (platform::CGRect frame, platform::AUParameterTree* tree, platform::AUParameter* parameter, std::string name);

	platform::AUParameterAddress address () const { return parameter->address (); }
	const std::string& name () const { return label; }
	/** The parameter's current value, also after a state was restored. */
	double doubleValue () const override { return parameter->value (); }
	/** Sets the parameter, clamped to 0..100; non-finite values are ignored. */
	void setDoubleValue (double value) override;
	const char* className () const override { return "RackControl"; }

	void drawRect (platform::CGRect dirtyRect) override;
	void mouseDown (const platform::NSEvent& event) override;
	void mouseDragged (const platform::NSEvent& event) override;
	/** Redraws when the parameter moved since the last drawing. */
	void refresh ();

private:
	platform::StrongRef<platform::AUParameterTree> tree; // the parameter tells it of changes
	platform::StrongRef<platform::AUParameter> parameter;
	std::string label;
	double shownValue = -1;
	double dragStartY = 0;
	double dragStartValue = 0;
};

class RackView : public platform::NSView
{
public:
	RackView (platform::CGRect frame, platform::AUParameterTree* tree, const std::string* names);
	/** The control of `address`, or null. Not retained for the caller. */
	RackControl* control (platform::AUParameterAddress address) const;
	// Views of audio-unit extensions show up under this class name.
	const char* className () const override { return "NSRemoteView"; }

	void drawRect (platform::CGRect dirtyRect) override;
	void viewDidMoveToWindow () override;

private:
	~RackView () override;
	platform::StrongRef<platform::NSTimer> refreshTimer;
};

/** The view's controller: as an extension's remote view does, the view
    takes the size its host prefers. */
class RackViewController : public platform::NSViewController
{
public:
	explicit RackViewController (platform::NSView* view) : platform::NSViewController (view) {}
	void setPreferredContentSize (platform::CGSize size) override;
};

} // namespace rack
