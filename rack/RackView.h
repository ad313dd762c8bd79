// The rack's own view: one knob per parameter, with its name and value.
// Dragging a knob sets the parameter and tells the host through an
// automation event of type 999; the knobs follow the parameters' values
// whatever changes them (automation, a restored state).
#pragma once

#include "AppKit/NSView.h"
#include "AudioToolbox/AUParameters.h"

#include <string>

namespace rack {

constexpr AUParameterAutomationEventType kViewEditEventType = 999;

/** A knob for one parameter: its tag is the address, its value the parameter's (0 to 100). */
class RackControl : public NSControl
{
public:
	RackControl (CGRect frame, AUParameterTree* tree, AUParameter* parameter, std::string name);

	AUParameterAddress address () const { return parameter->address (); }
	const std::string& name () const { return label; }
	/** The parameter's current value, also after a state was restored. */
	double doubleValue () const override { return parameter->value (); }
	/** Sets the parameter, clamped to 0..100; non-finite values are ignored. */
	void setDoubleValue (double value) override;
	const char* className () const override { return "RackControl"; }

	void drawRect (CGRect dirtyRect) override;
	void mouseDown (const NSEvent& event) override;
	void mouseDragged (const NSEvent& event) override;
	/** Redraws when the parameter moved since the last drawing. */
	void refresh ();

private:
	StrongRef<AUParameterTree> tree; // the parameter tells it of changes
	StrongRef<AUParameter> parameter;
	std::string label;
	double shownValue = -1;
	double dragStartY = 0;
	double dragStartValue = 0;
};

class RackView : public NSView
{
public:
	RackView (CGRect frame, AUParameterTree* tree, const std::string* names);
	/** The control of `address`, or null. Not retained for the caller. */
	RackControl* control (AUParameterAddress address) const;
	// Views of audio-unit extensions show up under this class name.
	const char* className () const override { return "NSRemoteView"; }

	void drawRect (CGRect dirtyRect) override;
	void viewDidMoveToWindow () override;

private:
	~RackView () override;
	StrongRef<NSTimer> refreshTimer;
};

/** The view's controller: as an extension's remote view does, the view
    takes the size its host prefers. */
class RackViewController : public NSViewController
{
public:
	explicit RackViewController (NSView* view) : NSViewController (view) {}
	void setPreferredContentSize (CGSize size) override;
};

} // namespace rack
