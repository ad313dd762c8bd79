// A structural check of a binary property list, made before a recursive
// parser sees it: that parser trusts offsets, counts and references, and
// recurses without a depth limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

/** Empty when `data` is a well-formed "bplist00" whose object graph from the
    top object is acyclic, at most `maxDepth` deep, and expands to no more
    nodes than its references justify; otherwise what is wrong. */
std::string checkBinaryPlist (const uint8_t* data, size_t size, size_t maxDepth);

} // namespace platform
