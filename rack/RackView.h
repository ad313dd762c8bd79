// The rack's own view: one control per parameter. Turning a control sets
// the parameter and tells the host through an automation event of type 999.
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

private:
	StrongRef<AUParameterTree> tree; // the parameter tells it of changes
	StrongRef<AUParameter> parameter;
	std::string label;
};

class RackView : public NSView
{
public:
	RackView (CGRect frame, AUParameterTree* tree, const std::string* names);
	/** The control of `address`, or null. Not retained for the caller. */
	RackControl* control (AUParameterAddress address) const;
	// Views of audio-unit extensions show up under this class name.
	const char* className () const override { return "NSRemoteView"; }
};

} // namespace rack
