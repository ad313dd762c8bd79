/*
 * Draws the knob grid and its button bar with cairo and turns mouse movement into parameter
 * changes. A knob keeps no value of its own: it reads the parameter, and remembers only what it
 * last drew, so a timer can spot changes made elsewhere. When rows are shown or hidden, the view
 * lays itself out again and passes a wished size to its controller; a size set on the controller
 * comes back down through setFrame, which repeats the layout. The timer and the wish callback both
 * hold a plain this pointer, so the destructors here must drop them.
 */
#include "RackView.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdio>

namespace rack {

namespace {

// A full turn of the knob is this many pixels of vertical drag.
constexpr double kDragPixelsPerRange = 200;
constexpr double kArcStart = 0.75 * M_PI;
constexpr double kArcSweep = 1.5 * M_PI;

// Measures with the font and size currently set on cr, so both must be chosen before the call.
// Subtracting x_bearing centres the ink, not the pen: with width 20, bearing 1 and centre 50 the
// pen starts at 39 and the ink spans 40 to 60.
void showCentredText (cairo_t* cr, const char* text, double centreX, double baseline)
{
	cairo_text_extents_t extents;
	cairo_text_extents (cr, text, &extents);
	cairo_move_to (cr, centreX - extents.width / 2 - extents.x_bearing, baseline);
	cairo_show_text (cr, text);
}

} // namespace

// The parameter must not be null, as its address is read at once for the tag.
RackControl::RackControl (platform::CGRect frame, platform::AUParameterTree* tree, platform::AUParameter* parameter, std::string name)
: platform::NSControl (frame)
, tree (platform::StrongRef<platform::AUParameterTree>::retain (tree))
, parameter (platform::StrongRef<platform::AUParameter>::retain (parameter))
, label (std::move (name))
{
	setTag (static_cast<platform::NSInteger> (parameter->address ()));
	// A user's turn reaches the host as an automation event of the view's own type.
	setAction ([] (platform::NSControl* sender) {
		// doubleValue reads the parameter, so this sends the value it already holds, now marked
		// with the view's event type.
		auto* control = static_cast<RackControl*> (sender);
		control->parameter->setValue (static_cast<platform::AUValue> (control->doubleValue ()), kViewEditEventType);
	});
}

void RackControl::setDoubleValue (double value)
{
	// The check comes before the clamp because std::clamp lets a NaN through unchanged.
	if (std::isfinite (value))
		parameter->setValue (static_cast<platform::AUValue> (std::clamp (value, 0.0, 100.0)));
}

void RackControl::drawRect (platform::CGRect)
{
	platform::NSGraphicsContext* context = platform::NSGraphicsContext::currentContext ();
	if (!context)
		return;
	cairo_t* cr = context->CGContext ();
	const platform::CGRect b = bounds ();
	const double value = doubleValue ();
	// Remembered so that refresh asks for a redraw only when the parameter has left the drawn
	// value.
	shownValue = value;

	cairo_set_source_rgb (cr, 0.16, 0.17, 0.19);
	cairo_paint (cr);
	cairo_set_source_rgb (cr, 0.28, 0.29, 0.32);
	cairo_set_line_width (cr, 1);
	// The half-pixel inset puts the one-pixel line on whole pixels instead of smearing it over
	// two.
	cairo_rectangle (cr, 0.5, 0.5, b.size.width - 1, b.size.height - 1);
	cairo_stroke (cr);

	// The lower part of the cell holds two lines of text, so the knob is sized and centred in what
	// remains. In a 100 by 100 cell the font is 11, the radius min(50, 67) * 0.42 = 21 and the
	// centre lies at y = 42.3.
	const double fontSize = std::clamp (b.size.height * 0.11, 8.0, 14.0);
	const double cx = b.size.width / 2;
	const double cy = (b.size.height - 2 * fontSize) / 2 + fontSize * 0.3;
	const double radius = std::max (4.0, std::min (b.size.width * 0.5, b.size.height - 3 * fontSize) * 0.42);
	const double fraction = std::clamp (value / 100.0, 0.0, 1.0);
	cairo_set_line_cap (cr, CAIRO_LINE_CAP_ROUND);
	cairo_set_line_width (cr, std::max (2.0, radius * 0.18));
	cairo_set_source_rgb (cr, 0.32, 0.33, 0.37);
	cairo_arc (cr, cx, cy, radius, kArcStart, kArcStart + kArcSweep);
	cairo_stroke (cr);
	cairo_set_source_rgb (cr, 0.95, 0.60, 0.18);
	cairo_arc (cr, cx, cy, radius, kArcStart, kArcStart + kArcSweep * fraction);
	cairo_stroke (cr);
	const double angle = kArcStart + kArcSweep * fraction;
	cairo_set_source_rgb (cr, 0.92, 0.92, 0.94);
	cairo_set_line_width (cr, std::max (1.5, radius * 0.1));
	// The pointer runs from a quarter to four fifths of the radius, at the angle where the
	// coloured arc ends.
	cairo_move_to (cr, cx + std::cos (angle) * radius * 0.25, cy + std::sin (angle) * radius * 0.25);
	cairo_line_to (cr, cx + std::cos (angle) * radius * 0.8, cy + std::sin (angle) * radius * 0.8);
	cairo_stroke (cr);

	cairo_select_font_face (cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
	cairo_set_font_size (cr, fontSize);
	cairo_set_source_rgb (cr, 0.85, 0.86, 0.88);
	showCentredText (cr, label.c_str (), cx, b.size.height - fontSize * 1.5);
	char text[32];
	std::snprintf (text, sizeof text, "%.1f", value);
	cairo_set_source_rgb (cr, 0.95, 0.75, 0.45);
	showCentredText (cr, text, cx, b.size.height - fontSize * 0.35);
}

void RackControl::mouseDown (const platform::NSEvent& event)
{
	dragStartY = event.locationInView ().y;
	dragStartValue = doubleValue ();
}

void RackControl::mouseDragged (const platform::NSEvent& event)
{
	// Up turns the knob up; the whole range takes a fixed drag, whatever the size.
	const double moved = dragStartY - event.locationInView ().y;
	// Worked out from the start of the drag, not from the last move, so rounding does not add up
	// and a pointer that returns to its start restores the value. Starting at 40, 30 pixels up
	// give 40 + 15 = 55.
	const double value = std::clamp (dragStartValue + moved * 100.0 / kDragPixelsPerRange, 0.0, 100.0);
	if (value != doubleValue ())
		takeValueFromUser (value);
	// Shows the new value without waiting for the next timer tick.
	refresh ();
}

void RackControl::refresh ()
{
	// shownValue starts at -1, outside the knob's range, so a knob that was never drawn asks for
	// drawing.
	if (doubleValue () != shownValue)
		setNeedsDisplay (true);
}

RackView::RackView (platform::CGRect frame, platform::AUParameterTree* tree, const std::string* names) : platform::NSView (frame)
{
	// Addresses start at 1, so names needs at least 33 entries, with entry 0 unused, and the tree
	// must know all 32 addresses.
	for (platform::AUParameterAddress address = 1; address <= 32; ++address)
		knobs.push_back (platform::StrongRef<RackControl>::adopt (
		    new RackControl (platform::CGRect {}, tree, tree->parameterWithAddress (address), names[address])));
	toggleButton = platform::StrongRef<RackToggle>::adopt (new RackToggle (platform::CGRect {}));
	toggleButton->setDoubleValue (1);
	toggleButton->setAction ([this] (platform::NSControl* sender) { setShowsAllRows (sender->doubleValue () != 0); });
	// The knobs are laid out by this view (layoutControls), not by their masks.
	for (const auto& knob : knobs)
		addSubview (knob.get ());
	addSubview (toggleButton.get ());
	layoutControls ();
	setAutoresizingMask (platform::NSViewWidthSizable | platform::NSViewHeightSizable);
}

RackView::~RackView ()
{
	// The timer's callback captures this view and must not fire after it is gone.
	if (refreshTimer)
		refreshTimer->invalidate ();
}

void RackView::setFrame (platform::CGRect frame)
{
	// The base class stores the frame first, because layoutControls reads it back.
	platform::NSView::setFrame (frame);
	layoutControls ();
}

void RackView::layoutControls ()
{
	const platform::CGSize size = frame ().size;
	const size_t rows = allRows ? 4 : 2;
	const double width = size.width / 8;
	const double height = std::max (0.0, size.height - kBarHeight) / static_cast<double> (rows);
	for (size_t i = 0; i < knobs.size (); ++i)
	{
		RackControl* knob = knobs[i].get ();
		// Hidden knobs leave the view but stay in the list, so control still finds them and they
		// keep their parameters.
		if (i >= rows * 8)
		{
			if (knob->superview ())
				knob->removeFromSuperview ();
			continue;
		}
		if (!knob->superview ())
			addSubview (knob);
		// Knobs fill row by row: index 10 goes to column 2 of row 1.
		knob->setFrame (platform::CGRectMake (static_cast<double> (i % 8) * width, static_cast<double> (i / 8) * height, width, height));
	}
	// In the bar, which no knob covers.
	toggleButton->setFrame (platform::CGRectMake (std::max (0.0, size.width - 100), std::max (0.0, size.height - kBarHeight + 4), 94, kBarHeight - 8));
	toggleButton->setNeedsDisplay (true);
}

void RackView::setShowsAllRows (bool all)
{
	// Stops a repeated request from doubling or halving the wished size again.
	if (all == allRows)
		return;
	allRows = all;
	// Keeps the button right when the change came from code and not from a click.
	toggleButton->setDoubleValue (all ? 1 : 0);
	const platform::CGSize size = frame ().size;
	layoutControls ();
	// The knobs keep their size: the grid doubles or halves.
	const double grid = std::max (0.0, size.height - kBarHeight);
	// With a height of 428 the grid is 400; hiding two rows wishes for 200 + 28 = 228. Until that
	// size is granted, the remaining rows stretch over the old frame.
	if (sizeWish)
		sizeWish (platform::CGSize {size.width, (all ? grid * 2 : grid / 2) + kBarHeight});
}

void RackView::drawRect (platform::CGRect)
{
	if (platform::NSGraphicsContext* context = platform::NSGraphicsContext::currentContext ())
	{
		cairo_set_source_rgb (context->CGContext (), 0.12, 0.12, 0.14);
		cairo_paint (context->CGContext ());
	}
}

void RackView::viewDidMoveToWindow ()
{
	// Parameters change from many sides (automation, restored states, the
	// audio thread); on screen, the knobs look for changes ten times a second.
	if (isInWindow () && !refreshTimer)
	{
		refreshTimer = platform::NSTimer::scheduledTimerWithTimeInterval (0.1, true, [this] (platform::NSTimer*) {
			for (const auto& knob : knobs)
				knob->refresh ();
		});
	}
	else if (!isInWindow () && refreshTimer)
	{
		// Off screen nothing needs polling. Clearing the pointer lets the timer start again when
		// the view returns to a window.
		refreshTimer->invalidate ();
		refreshTimer = nullptr;
	}
}

RackControl* RackView::control (platform::AUParameterAddress address) const
{
	for (const auto& knob : knobs)
		if (knob->address () == address)
			return knob.get ();
	return nullptr;
}

void RackToggle::drawRect (platform::CGRect)
{
	platform::NSGraphicsContext* context = platform::NSGraphicsContext::currentContext ();
	if (!context)
		return;
	cairo_t* cr = context->CGContext ();
	const platform::CGRect b = bounds ();
	cairo_set_source_rgb (cr, 0.12, 0.12, 0.14);
	cairo_paint (cr);
	cairo_set_source_rgb (cr, 0.24, 0.25, 0.28);
	cairo_rectangle (cr, 0.5, 0.5, b.size.width - 1, b.size.height - 1);
	cairo_fill_preserve (cr);
	cairo_set_source_rgb (cr, 0.95, 0.60, 0.18);
	cairo_set_line_width (cr, 1);
	cairo_stroke (cr);
	cairo_select_font_face (cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
	cairo_set_font_size (cr, 12);
	cairo_set_source_rgb (cr, 0.92, 0.92, 0.94);
	// The label names what a click will do, not the present state. The 4 pixels lower the baseline
	// so that the text looks centred.
	showCentredText (cr, doubleValue () != 0 ? "Fewer" : "More", b.size.width / 2, b.size.height / 2 + 4);
}

void RackToggle::mouseUp (const platform::NSEvent& event)
{
	const platform::CGPoint at = event.locationInView ();
	const platform::CGRect b = bounds ();
	// A press dragged off the button and released outside changes nothing.
	if (at.x >= 0 && at.y >= 0 && at.x < b.size.width && at.y < b.size.height)
		takeValueFromUser (doubleValue () != 0 ? 0 : 1);
}

RackViewController::RackViewController (RackView* view) : platform::NSViewController (view)
{
	// The view's wish is the controller's preferred size; the view keeps its
	// frame until its host gives it the size.
	view->setSizeWish ([this] (platform::CGSize size) { platform::NSViewController::setPreferredContentSize (size); });
}

RackViewController::~RackViewController ()
{
	// The view can outlive its controller, and the wish captures the controller.
	if (auto* rackView = dynamic_cast<RackView*> (view ()))
		rackView->setSizeWish (nullptr);
}

void RackViewController::setPreferredContentSize (platform::CGSize size)
{
	platform::NSViewController::setPreferredContentSize (size);
	// Empty sizes are recorded but never reach the view. The view's origin stays where it was.
	if (platform::NSView* rackView = view (); rackView && size.width > 0 && size.height > 0)
		rackView->setFrame (platform::CGRect {rackView->frame ().origin, size});
}

} // namespace rack
