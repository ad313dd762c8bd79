// The rack's own view: one knob per parameter, with its name and value.
// Dragging a knob sets the parameter and tells the host through an
// automation event of type 999; the knobs follow the parameters' values
// whatever changes them (automation, a restored state).
#pragma once

#include "OstrelPlatform/AppKit/NSView.h"
#include "OstrelPlatform/AudioToolbox/AUParameters.h"

#include <functional>
#include <string>
#include <vector>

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

/** The button that shows or hides the lower rows of knobs: its value is 1
    while all rows show. */
class RackToggle : public platform::NSControl
{
public:
	explicit RackToggle (platform::CGRect frame) : platform::NSControl (frame) {}
	const char* className () const override { return "RackToggle"; }
	void drawRect (platform::CGRect dirtyRect) override;
	/** A click: released over the button. */
	void mouseUp (const platform::NSEvent& event) override;
};

/** Eight knobs to a row, four rows (or the first two), and a bar below with
    the button that shows or hides the lower two. */
class RackView : public platform::NSView
{
public:
	static constexpr double kBarHeight = 28;

	RackView (platform::CGRect frame, platform::AUParameterTree* tree, const std::string* names);
	/** The knob of `address`, shown or not, or null. Not retained for the caller. */
	RackControl* control (platform::AUParameterAddress address) const;
	RackToggle* toggle () const { return toggleButton.get (); }
	bool showsAllRows () const { return allRows; }
	/** Shows all four rows or the first two, laid out in the view's frame;
	    the view then wishes for the size that keeps the knobs' size. */
	void setShowsAllRows (bool all);
	/** Where the view's wishes for another size go (its controller). */
	void setSizeWish (std::function<void (platform::CGSize size)> wish) { sizeWish = std::move (wish); }
	/** The knobs fill the frame above the bar as a grid. */
	void setFrame (platform::CGRect frame) override;
	// Views of audio-unit extensions show up under this class name.
	const char* className () const override { return "NSRemoteView"; }

	void drawRect (platform::CGRect dirtyRect) override;
	void viewDidMoveToWindow () override;

private:
	~RackView () override;
	void layoutControls ();

	std::vector<platform::StrongRef<RackControl>> knobs;
	platform::StrongRef<RackToggle> toggleButton;
	bool allRows = true;
	std::function<void (platform::CGSize size)> sizeWish;
	platform::StrongRef<platform::NSTimer> refreshTimer;
};

/** The view's controller: as an extension's remote view does, the view
    takes the size its host prefers; the view's own wishes become the
    controller's preferred size, which its host observes. */
class RackViewController : public platform::NSViewController
{
public:
	explicit RackViewController (RackView* view);
	~RackViewController () override;
	void setPreferredContentSize (platform::CGSize size) override;
};

} // namespace rack
