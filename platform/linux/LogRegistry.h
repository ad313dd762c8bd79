// The captures that currently receive log messages.
#pragma once

#include <string_view>

namespace platform {

class LogCapture;

void addCapture (LogCapture* capture);
void removeCapture (LogCapture* capture);
/** Returns whether the message also goes to stderr. */
bool deliverToCaptures (std::string_view message);

} // namespace platform
