// The files a command writes, complete or not at all: each is written to a
// temporary file beside its target and renamed into place only once every
// one of them has been written whole.
#pragma once

#include <string>
#include <vector>

namespace tool {

class Outputs
{
public:
	Outputs () = default;
	/** Removes every temporary file not yet renamed into place. */
	~Outputs ();
	Outputs (const Outputs&) = delete;
	Outputs& operator= (const Outputs&) = delete;

	/** Checks that `target` can be written (not a folder, in a folder that
	    exists and takes new files) by making its temporary file; returns the
	    temporary's path, to write instead. Throws host::HostError. */
	std::string add (const std::string& target);

	/** Renames every temporary onto its target. Throws host::HostError; then
	    nothing this object made is left. */
	void commit ();

private:
	struct File
	{
		std::string target;
		std::string temporary;
		bool renamed = false;
	};
	void removeAll ();

	std::vector<File> files;
};

} // namespace tool
