#include "RackView.h"

#include <algorithm>
#include <cmath>

namespace rack {

RackControl::RackControl (CGRect frame, AUParameterTree* tree, AUParameter* parameter, std::string name)
: NSControl (frame)
, tree (StrongRef<AUParameterTree>::retain (tree))
, parameter (StrongRef<AUParameter>::retain (parameter))
, label (std::move (name))
{
	setTag (static_cast<NSInteger> (parameter->address ()));
	// A user's turn reaches the host as an automation event of the view's own type.
	setAction ([] (NSControl* sender) {
		auto* control = static_cast<RackControl*> (sender);
		control->parameter->setValue (static_cast<AUValue> (control->doubleValue ()), kViewEditEventType);
	});
}

void RackControl::setDoubleValue (double value)
{
	if (std::isfinite (value))
		parameter->setValue (static_cast<AUValue> (std::clamp (value, 0.0, 100.0)));
}

RackView::RackView (CGRect frame, AUParameterTree* tree, const std::string* names) : NSView (frame)
{
	// Eight columns of four rows.
	const double width = frame.size.width / 8;
	const double height = frame.size.height / 4;
	for (AUParameterAddress address = 1; address <= 32; ++address)
	{
		const auto index = static_cast<double> (address - 1);
		const CGRect cell = CGRectMake (std::fmod (index, 8.0) * width, std::floor (index / 8.0) * height, width, height);
		StrongRef<NSView> control = StrongRef<NSView>::adopt (
		    new RackControl (cell, tree, tree->parameterWithAddress (address), names[address]));
		control->setAutoresizingMask (NSViewWidthSizable | NSViewHeightSizable | NSViewMinXMargin | NSViewMinYMargin);
		addSubview (control.get ());
	}
	setAutoresizingMask (NSViewWidthSizable | NSViewHeightSizable);
}

RackControl* RackView::control (AUParameterAddress address) const
{
	for (NSView* view : subviews ())
		if (auto* c = dynamic_cast<RackControl*> (view); c && c->address () == address)
			return c;
	return nullptr;
}

} // namespace rack
