// Small file and process helpers for tests that cross-check with other tools.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace testing_support {

inline std::filesystem::path scratchFolder (const std::string& name)
{
	// The process id keeps test processes running side by side apart. Within one process the same
	// name gives the same folder again, with whatever it already holds.
	auto folder = std::filesystem::temp_directory_path () / ("ostrel-" + name + "-" + std::to_string (::getpid ()));
	std::filesystem::create_directories (folder);
	return folder;
}

inline std::vector<uint8_t> readFile (const std::filesystem::path& path)
{
	std::ifstream in (path, std::ios::binary);
	// A file that can't be opened reads as an empty vector, just like an empty file.
	return std::vector<uint8_t> (std::istreambuf_iterator<char> (in), {});
}

inline void writeFile (const std::filesystem::path& path, const uint8_t* bytes, size_t length)
{
	std::ofstream out (path, std::ios::binary);
	out.write (reinterpret_cast<const char*> (bytes), static_cast<std::streamsize> (length));
}

/** Runs a command and returns its standard output; `status` gets its exit status. */
inline std::string run (const std::string& command, int& status)
{
	std::string output;
	FILE* pipe = ::popen (command.c_str (), "r");
	if (!pipe)
	{
		// No process was started, so there is no output and no status to collect.
		status = -1;
		return output;
	}
	char buffer[4096];
	size_t n = 0;
	while ((n = std::fread (buffer, 1, sizeof buffer, pipe)) > 0)
		output.append (buffer, n);
	// This is a wait status as waitpid gives it: 0 for success, but 256 on Linux for a command
	// that exits with 1.
	status = ::pclose (pipe);
	return output;
}

inline std::string archiveTool ()
{
	return std::string ("python3 ") + OSTREL_TEST_SOURCE_DIR + "/scripts/archive_tool.py";
}

} // namespace testing_support
