// Counting lines (log messages, a unit's recorded calls) by how they start.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace testing_support {

inline size_t countStartingWith (const std::vector<std::string>& lines, const std::string& prefix)
{
	return static_cast<size_t> (std::count_if (lines.begin (), lines.end (), [&] (const std::string& line) {
		return line.rfind (prefix, 0) == 0;
	}));
}

} // namespace testing_support
