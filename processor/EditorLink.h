// The editor's link to the rack's view controller: asking the unit for it,
// taking it in on the main thread, and what the editor attached to the
// host's window shows meanwhile (a spinner, the rack's view, a note that
// the rack stopped or will not come back). The host's UI thread and the main
// queue both use it (one thread on a Mac, two here): its mutex keeps the view
// controller, the attached editor and what that editor shows consistent.
// Never held while calling the host, nor with bridgeMutex or the
// controller's mutex (see audiounit/RackReadiness.h).
#pragma once

#include "OstrelPlatform/AppKit/NSView.h"
#include "OstrelPlatform/Foundation/NSKeyValueObserving.h"

#include "pluginterfaces/base/ftypes.h"
#include "pluginterfaces/gui/iplugview.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace tavok {

class OstrelVST3BridgeProcessor;
class RackBridgeView;
class SelfReference;

class EditorLink
{
public:
	explicit EditorLink (OstrelVST3BridgeProcessor& processor) : processor (processor) {}
	~EditorLink ();

	//---What RackBridgeView asks (host UI thread)---
	/** The size an editor opens at: the rack's view's, where there is one. */
	Steinberg::ViewRect openingSize ();
	Steinberg::tresult attach (void* parent, Steinberg::FIDString type, RackBridgeView* editor);
	/** The editor leaves the host's window (removed, or gone without it); another editor's attachment stays. */
	void detach (RackBridgeView* editor);
	/** The host gave the editor this size: the rack's view, shown in the host's window, fills it. */
	void resize (const Steinberg::ViewRect& size);

	//---What the processor asks---
	/** With bridgeMutex held, a unit just here: its view controller, asked for on the main queue. */
	void requestViewController (std::shared_ptr<SelfReference> selfReference);
	/** Posts to the host's UI thread (the main queue): the editor shows
	    where the instance stands with its unit; `gone` names a unit that
	    went away, whose view leaves. */
	void show (uint64_t gone);

private:
	/** Main queue: the view controller of the unit of generation `generation`. */
	void deliver (platform::NSViewController* controller, uint64_t generation);
	/** On the UI thread: what show posted. */
	void present (uint64_t gone);
	/** Main queue: the rack's view controller prefers another size; the
	    editor asks the host for it, and the host's answer sizes the view. */
	void followRackSize ();

	OstrelVST3BridgeProcessor& processor;
	std::mutex mutex;
	platform::StrongRef<platform::NSViewController> viewController;
	// The generation of the unit the view controller is of.
	uint64_t viewGeneration = 0;
	// The editor shown in the host's window (not retained: it detaches before it goes).
	RackBridgeView* attachedEditor = nullptr;
	platform::StrongRef<platform::NSKeyValueObservation> preferredSizeObservation;
	bool viewControllerDelivered = false;
	// What the editor says where it has no rack view: a unit went away and
	// its successor's view has not come yet, or none will.
	enum class Note
	{
		none,
		stopped,
		givenUp,
	};
	Note note = Note::none;
};

} // namespace tavok
