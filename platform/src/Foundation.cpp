// NSError, NSDictionary, NSView, NSViewController.
#include "AppKit/NSView.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"

#include <cstdio>

NSError::NSError (std::string domain, NSInteger code, std::string description)
: errorDomain (std::move (domain)), errorCode (code), text (std::move (description))
{
}

StrongRef<NSError> NSError::errorWithDomain (std::string domain, NSInteger code, std::string description)
{
	return StrongRef<NSError>::adopt (new NSError (std::move (domain), code, std::move (description)));
}

std::string NSError::description () const
{
	return "Error Domain=" + errorDomain + " Code=" + std::to_string (errorCode) + " \"" + text + "\"";
}

const char* NSError::className () const
{
	return "NSError";
}

NSDictionary::NSDictionary (Storage entries) : entries (std::move (entries)) {}

StrongRef<NSDictionary> NSDictionary::dictionary ()
{
	return StrongRef<NSDictionary>::adopt (new NSDictionary ({}));
}

StrongRef<NSDictionary> NSDictionary::dictionaryWithEntries (Storage entries)
{
	return StrongRef<NSDictionary>::adopt (new NSDictionary (std::move (entries)));
}

NSObject* NSDictionary::objectForKey (const std::string& key) const
{
	auto it = entries.find (key);
	return it == entries.end () ? nullptr : it->second.get ();
}

std::string NSDictionary::description () const
{
	std::string text = "{";
	for (const auto& [key, value] : entries)
		text += "\n    " + key + " = " + (value ? value->description () : "(null)") + ";";
	return text + (entries.empty () ? "}" : "\n}");
}

const char* NSDictionary::className () const
{
	return "NSDictionary";
}

NSView::NSView (CGRect frame) : viewFrame (frame) {}

StrongRef<NSView> NSView::viewWithFrame (CGRect frame)
{
	return StrongRef<NSView>::adopt (new NSView (frame));
}

std::string NSView::description () const
{
	char text[160];
	std::snprintf (text, sizeof text, "<%s: %p; frame = (%g %g; %g %g)>", className (),
	               static_cast<const void*> (this), viewFrame.origin.x, viewFrame.origin.y,
	               viewFrame.size.width, viewFrame.size.height);
	return text;
}

const char* NSView::className () const
{
	return "NSView";
}

NSViewController::NSViewController (NSView* view) : controllerView (StrongRef<NSView>::retain (view)) {}

StrongRef<NSViewController> NSViewController::viewControllerWithView (NSView* view)
{
	return StrongRef<NSViewController>::adopt (new NSViewController (view));
}

const char* NSViewController::className () const
{
	return "NSViewController";
}
