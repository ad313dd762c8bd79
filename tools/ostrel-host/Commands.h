// The commands of ostrel-host.
#pragma once

#include <string>
#include <vector>

namespace tool {

/** Prints what the user asked for and returns the exit status. Throws
    host::HostError or std::invalid_argument for bad input. */
int listCommand (const std::vector<std::string>& args);
int renderCommand (const std::vector<std::string>& args);
int editCommand (const std::vector<std::string>& args);
int moduleInfoCommand (const std::vector<std::string>& args);
int measureCommand (const std::vector<std::string>& args);
/** False where the tool is built without X11 (macOS): there is no edit command. */
bool canEdit ();

/** The bundle to load: --bundle, else the one built with this tool, else the
    per-user installation. */
std::string defaultBundlePath ();

/** The value that follows option args[i]; moves i onto it. Throws
    std::invalid_argument when the option is last. */
const std::string& optionValue (const std::vector<std::string>& args, size_t& i);

/** `text` as a number from `low` to `high`. Throws std::invalid_argument,
    naming `option`, for anything else. */
double number (const std::string& option, const std::string& text, double low, double high);

} // namespace tool
