// What views are on Linux: drawn with cairo, hung in a host's X11 window.
#include "OstrelPlatform/AppKit/NSView.h"

#include "WindowSystem.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>

namespace platform {

void NSProgressIndicator::drawRect (CGRect)
{
	NSGraphicsContext* context = NSGraphicsContext::currentContext ();
	if (!context)
		return;
	cairo_t* cr = context->CGContext ();
	const CGRect b = bounds ();
	if (indicatorStyle == NSProgressIndicatorStyleSpinning)
	{
		// Twelve spokes, the brightest one stepping round while indeterminate.
		constexpr int kSpokes = 12;
		const double radius = std::min (b.size.width, b.size.height) / 2;
		const int lead = static_cast<int> (phase * kSpokes) % kSpokes;
		cairo_set_line_width (cr, radius * 0.16);
		cairo_set_line_cap (cr, CAIRO_LINE_CAP_ROUND);
		for (int spoke = 0; spoke < kSpokes; ++spoke)
		{
			const double angle = spoke * 2 * M_PI / kSpokes - M_PI / 2;
			const int behind = (lead - spoke + kSpokes) % kSpokes;
			const double shade = 0.25 + 0.5 * behind / (kSpokes - 1);
			cairo_move_to (cr, b.size.width / 2 + std::cos (angle) * radius * 0.45, b.size.height / 2 + std::sin (angle) * radius * 0.45);
			cairo_line_to (cr, b.size.width / 2 + std::cos (angle) * radius * 0.9, b.size.height / 2 + std::sin (angle) * radius * 0.9);
			cairo_set_source_rgb (cr, shade, shade, shade + 0.02);
			cairo_stroke (cr);
		}
		return;
	}
	// A bar style track, with a highlight sweeping through it while indeterminate.
	const double trackHeight = std::min (b.size.height, 12.0);
	const double top = (b.size.height - trackHeight) / 2;
	cairo_rectangle (cr, 0, top, b.size.width, trackHeight);
	cairo_set_source_rgb (cr, 0.66, 0.66, 0.69);
	cairo_fill_preserve (cr);
	cairo_clip (cr);
	const double sweep = b.size.width * 0.45;
	const double x = -sweep + phase * (b.size.width + sweep);
	cairo_pattern_t* gradient = cairo_pattern_create_linear (x, 0, x + sweep, 0);
	cairo_pattern_add_color_stop_rgb (gradient, 0, 0.66, 0.66, 0.69);
	cairo_pattern_add_color_stop_rgb (gradient, 0.5, 0.16, 0.46, 0.90);
	cairo_pattern_add_color_stop_rgb (gradient, 1, 0.66, 0.66, 0.69);
	cairo_rectangle (cr, x, top, sweep, trackHeight);
	cairo_set_source (cr, gradient);
	cairo_fill (cr);
	cairo_pattern_destroy (gradient);
	cairo_reset_clip (cr);
}

void NSTextField::drawRect (CGRect)
{
	NSGraphicsContext* context = NSGraphicsContext::currentContext ();
	if (!context)
		return;
	cairo_t* cr = context->CGContext ();
	const CGRect b = bounds ();
	cairo_select_font_face (cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
	cairo_set_font_size (cr, 13);
	cairo_text_extents_t extents;
	cairo_text_extents (cr, text.c_str (), &extents);
	cairo_move_to (cr, (b.size.width - extents.width) / 2 - extents.x_bearing, (b.size.height - extents.height) / 2 - extents.y_bearing);
	cairo_set_source_rgb (cr, 0.2, 0.2, 0.22);
	cairo_show_text (cr, text.c_str ());
}

NSHostWindowView::NSHostWindowView (uint64_t window) : NSView (CGRect {}), hostWindow (window) {}

CGRect NSHostWindowView::frame () const
{
	// The host resizes its window under us, and the notice of it may still be
	// on its way: a frame read now that was older than the host's call that
	// made it would size our views wrong for good.
	return WindowSystem::hostWindowFrame (const_cast<NSHostWindowView*> (this));
}

const char* NSHostWindowView::className () const
{
	return "NSHostWindowView";
}

bool canHostParentOfType (const char* type)
{
	return type && (std::strcmp (type, kPlatformTypeNSView) == 0 || std::strcmp (type, kPlatformTypeX11EmbedWindowID) == 0);
}

StrongRef<NSView> viewForHostParent (void* parent, const char* type)
{
	if (!parent || !type)
		return nullptr;
	if (std::strcmp (type, kPlatformTypeNSView) == 0)
		return StrongRef<NSView>::retain (static_cast<NSView*> (parent));
	if (std::strcmp (type, kPlatformTypeX11EmbedWindowID) == 0)
	{
		auto view = StrongRef<NSHostWindowView>::adopt (new NSHostWindowView (reinterpret_cast<uintptr_t> (parent)));
		WindowSystem::adoptHostWindow (view.get ());
		return view;
	}
	return nullptr;
}

} // namespace platform
