/*
 * Draws the waveform picture in memory with cairo and writes it as a PNG. The time marks are drawn
 * first, so that the lanes painted after them lie on top; each lane then gets its middle line,
 * full-scale marks, waveform and name. Columns are spread over the same width as `seconds`, which
 * is what makes marks and waveform line up.
 */
#include "ostrel-host/Plot.h"

#include "host/Module.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace tool {

namespace {

constexpr int kLaneHeight = 120;
constexpr int kAxisHeight = 24;
// The gap between a lane's full scale and its edges.
constexpr double kMargin = 4;

/** A step between time marks of 1, 2 or 5 times a power of ten, giving at most about ten marks. */
double markStep (double seconds)
{
	// The floor of a millisecond keeps the logarithm finite when the length is zero.
	const double rough = std::max (seconds / 10.0, 1e-3);
	// The largest power of ten not above the rough step. For 12 s the rough step is 1.2, the power
	// 1 and the result 2; for 60 s it is 6, which even 5 does not reach, so the step becomes 10.
	const double power = std::pow (10.0, std::floor (std::log10 (rough)));
	for (double factor : {1.0, 2.0, 5.0})
		if (factor * power >= rough)
			return factor * power;
	return 10.0 * power;
}

// Steps under a second need a decimal to tell marks apart: a step of 0.5 gives "1.5 s", a step of
// 2 gives "4 s".
std::string secondsLabel (double seconds, double step)
{
	char text[32];
	std::snprintf (text, sizeof text, step < 1 ? "%.1f s" : "%.0f s", seconds);
	return text;
}

} // namespace

bool canPlot ()
{
	return true;
}

void plotWaveforms (const std::string& path, const std::string& shownAs, const std::vector<WaveformLane>& lanes,
                    double seconds)
{
	const int width = lanes.empty () ? 1 : static_cast<int> (std::max<size_t> (1, lanes[0].low.size ()));
	const int lanesHeight = static_cast<int> (lanes.size ()) * kLaneHeight;
	const int height = lanesHeight + kAxisHeight;
	std::unique_ptr<cairo_surface_t, void (*) (cairo_surface_t*)> surface (
	    cairo_image_surface_create (CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
	std::unique_ptr<cairo_t, void (*) (cairo_t*)> cr (cairo_create (surface.get ()), cairo_destroy);
	cairo_t* c = cr.get ();
	cairo_set_source_rgb (c, 0.08, 0.08, 0.1);
	cairo_paint (c);
	cairo_select_font_face (c, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
	cairo_set_line_width (c, 1);
	const double halfScale = kLaneHeight / 2.0 - kMargin;

	// Time: a faint line through every lane at each mark, labelled along the bottom.
	const double step = markStep (seconds);
	// Zero for an empty length, which also keeps the loop below from drawing marks.
	const double pixelsPerSecond = seconds > 0 ? width / seconds : 0;
	for (int mark = 0; pixelsPerSecond > 0 && mark * step <= seconds; ++mark)
	{
		// A line one pixel wide centred on half a pixel fills one column; on a whole number it
		// would blur over two.
		const double x = std::round (mark * step * pixelsPerSecond) + 0.5;
		cairo_set_source_rgb (c, 0.18, 0.18, 0.22);
		cairo_move_to (c, x, 0);
		cairo_line_to (c, x, lanesHeight);
		cairo_stroke (c);
		cairo_set_source_rgb (c, 0.6, 0.6, 0.65);
		cairo_move_to (c, x, lanesHeight);
		cairo_line_to (c, x, lanesHeight + 5);
		cairo_stroke (c);
		const std::string label = secondsLabel (mark * step, step);
		cairo_text_extents_t extents;
		cairo_set_font_size (c, 11);
		cairo_text_extents (c, label.c_str (), &extents);
		// Centres the label on its mark but keeps it 2 pixels inside the picture. The inner max
		// matters in a very narrow picture, since std::clamp requires an upper bound no lower than
		// the lower one.
		const double left = std::clamp (x - extents.width / 2, 2.0, std::max (2.0, width - extents.width - 2));
		cairo_move_to (c, left, lanesHeight + 17);
		cairo_show_text (c, label.c_str ());
	}

	for (size_t lane = 0; lane < lanes.size (); ++lane)
	{
		const double top = double (lane) * kLaneHeight;
		const double middle = top + kLaneHeight / 2.0;
		cairo_set_source_rgb (c, 0.3, 0.3, 0.35);
		cairo_move_to (c, 0, middle + 0.5);
		cairo_line_to (c, width, middle + 0.5);
		cairo_stroke (c);
		// Full scale, both ways: where a sample would clip.
		const double dash[] = {3, 3};
		cairo_set_dash (c, dash, 2, 0);
		cairo_set_source_rgb (c, 0.55, 0.3, 0.3);
		for (double y : {middle - halfScale, middle + halfScale})
		{
			cairo_move_to (c, 0, std::round (y) + 0.5);
			cairo_line_to (c, width, std::round (y) + 0.5);
		}
		cairo_stroke (c);
		// The dash pattern stays set in the context, so without this the waveform would be drawn
		// dashed too.
		cairo_set_dash (c, nullptr, 0, 0);
		cairo_set_font_size (c, 10);
		cairo_text_extents_t extents;
		cairo_text_extents (c, "0 dBFS", &extents);
		cairo_move_to (c, width - extents.width - 4, middle - halfScale + extents.height + 2);
		cairo_show_text (c, "0 dBFS");

		cairo_set_source_rgb (c, 0.35, 0.8, 0.55);
		for (size_t x = 0; x < lanes[lane].low.size (); ++x)
		{
			const double low = std::clamp (lanes[lane].low[x], -1.f, 1.f);
			const double high = std::clamp (lanes[lane].high[x], -1.f, 1.f);
			cairo_move_to (c, double (x) + 0.5, middle - high * halfScale);
			// One pixel longer than the range, so that silence still shows as a line.
			cairo_line_to (c, double (x) + 0.5, middle - low * halfScale + 1);
		}
		cairo_stroke (c);
		cairo_set_source_rgb (c, 0.85, 0.85, 0.9);
		cairo_set_font_size (c, 12);
		cairo_move_to (c, 6, top + 16);
		cairo_show_text (c, lanes[lane].name.c_str ());
	}
	if (cairo_surface_write_to_png (surface.get (), path.c_str ()) != CAIRO_STATUS_SUCCESS)
		throw host::HostError ("cannot write the plot '" + shownAs + "'");
}

} // namespace tool
