/*
 * Draws waveform lanes one above another into an image in memory and writes it as a PNG. Each lane
 * gets a middle line, one vertical stroke per column from its lowest to its highest sample, and
 * its name on top. The first lane sets the width for the whole picture, and in each lane `high`
 * must be at least as long as `low`.
 */
#include "ostrel-host/Plot.h"

#include "host/Module.h"

#include <cairo.h>

#include <algorithm>
#include <memory>

namespace tool {

void plotWaveforms (const std::string& path, const std::string& shownAs, const std::vector<WaveformLane>& lanes)
{
	const int laneHeight = 120;
	const int width = lanes.empty () ? 1 : static_cast<int> (std::max<size_t> (1, lanes[0].low.size ()));
	const int height = std::max (1, static_cast<int> (lanes.size ()) * laneHeight);
	std::unique_ptr<cairo_surface_t, void (*) (cairo_surface_t*)> surface (
	    cairo_image_surface_create (CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
	std::unique_ptr<cairo_t, void (*) (cairo_t*)> cr (cairo_create (surface.get ()), cairo_destroy);
	cairo_set_source_rgb (cr.get (), 0.08, 0.08, 0.1);
	cairo_paint (cr.get ());
	for (size_t lane = 0; lane < lanes.size (); ++lane)
	{
		const double top = double (lane) * laneHeight;
		const double middle = top + laneHeight / 2.0;
		cairo_set_source_rgb (cr.get (), 0.3, 0.3, 0.35);
		cairo_move_to (cr.get (), 0, middle + 0.5);
		cairo_line_to (cr.get (), width, middle + 0.5);
		cairo_stroke (cr.get ());
		cairo_set_source_rgb (cr.get (), 0.35, 0.8, 0.55);
		for (size_t x = 0; x < lanes[lane].low.size (); ++x)
		{
			// Samples beyond full scale are cut to it, so a loud lane cannot draw into its
			// neighbours: 1.0 lies 56 pixels above the middle, 4 short of the edge.
			const double low = std::clamp (lanes[lane].low[x], -1.f, 1.f);
			const double high = std::clamp (lanes[lane].high[x], -1.f, 1.f);
			cairo_move_to (cr.get (), double (x) + 0.5, middle - high * (laneHeight / 2.0 - 4));
			// The extra pixel keeps a silent column visible, where low equals high and the line
			// would have no length.
			cairo_line_to (cr.get (), double (x) + 0.5, middle - low * (laneHeight / 2.0 - 4) + 1);
		}
		cairo_set_line_width (cr.get (), 1);
		cairo_stroke (cr.get ());
		cairo_set_source_rgb (cr.get (), 0.85, 0.85, 0.9);
		cairo_select_font_face (cr.get (), "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
		cairo_set_font_size (cr.get (), 12);
		cairo_move_to (cr.get (), 6, top + 16);
		cairo_show_text (cr.get (), lanes[lane].name.c_str ());
	}
	if (cairo_surface_write_to_png (surface.get (), path.c_str ()) != CAIRO_STATUS_SUCCESS)
		throw host::HostError ("cannot write the plot '" + shownAs + "'");
}

} // namespace tool
