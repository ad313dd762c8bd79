// The edit command's window is an X11 window: macOS builds have none.
#include "ostrel-host/Commands.h"

#include "host/Module.h"

namespace tool {

bool canEdit ()
{
	return false;
}

int editCommand (const std::vector<std::string>&)
{
	throw host::HostError ("the edit command opens an X11 window: not available on macOS (open the editor in a host)");
}

} // namespace tool
