// The view the host asks for: the editor, opening at the rack's view's size
// (EditorLink has what it shows).
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/LogLines.h"

#include "editor/RackBridgeView.h"

#include "OstrelPlatform/Foundation/NSLog.h"

#include <cstring>

namespace tavok {

using namespace Steinberg;

IPlugView* PLUGIN_API OstrelVST3BridgeProcessor::createView (FIDString name)
{
	platform::NSLog (logline::kCreateView);
	if (!name || std::strcmp (name, "editor") != 0)
		return nullptr;
	ViewRect size = editorLink.openingSize ();
	try
	{
		return new RackBridgeView (this, &size);
	}
	catch (...)
	{
		return nullptr;
	}
}

} // namespace tavok
