// What loading a module does differently per system (ModuleLinux.cpp, ModuleMac.cpp).
#pragma once

#include <filesystem>

namespace host {

/** The module binary's place in a bundle folder. */
std::filesystem::path binaryInBundle (const std::filesystem::path& bundle);

} // namespace host
