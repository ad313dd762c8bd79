#include "ostrel-host/Editors.h"

#include "host/MainQueue.h"
#include "host/Module.h"

#include "pluginterfaces/gui/iplugview.h"

#import <AppKit/AppKit.h>

#include <string>

namespace tool {

using namespace Steinberg;

struct OpenEditors::Windows
{
	struct Open
	{
		NSWindow* window = nil;
		IPtr<IPlugView> view;
	};
	std::vector<Open> open;
};

OpenEditors::OpenEditors (const std::vector<Vst::IEditController*>& controllers) : windows (std::make_unique<Windows> ())
{
	[NSApplication sharedApplication];
	for (Vst::IEditController* controller : controllers)
	{
		IPtr<IPlugView> view = owned (controller->createView (Vst::ViewType::kEditor));
		if (!view)
			throw host::HostError ("the plug-in made no editor view");
		ViewRect size;
		if (view->getSize (&size) != kResultOk || size.getWidth () <= 0 || size.getHeight () <= 0)
			size = ViewRect (0, 0, 800, 600);
		// Off screen, so that measuring opens no window on the user's desktop.
		NSWindow* window = [[NSWindow alloc] initWithContentRect:NSMakeRect (-20000, -20000, size.getWidth (), size.getHeight ())
		                                              styleMask:NSWindowStyleMaskBorderless
		                                                backing:NSBackingStoreBuffered
		                                                  defer:NO];
		window.releasedWhenClosed = NO;
		if (view->attached ((__bridge void*)window.contentView, kPlatformTypeNSView) != kResultOk)
		{
			[window close];
			throw host::HostError ("the plug-in's editor refused a view of the tool's window");
		}
		[window orderBack:nil];
		windows->open.push_back ({window, view});
	}
}

OpenEditors::~OpenEditors ()
{
	for (Windows::Open& open : windows->open)
	{
		open.view->removed ();
		open.view = nullptr;
		[open.window close];
		open.window = nil;
	}
}

void OpenEditors::settle (std::chrono::milliseconds time)
{
	host::serveMainQueueUntil ([] { return false; }, time);
}

} // namespace tool
