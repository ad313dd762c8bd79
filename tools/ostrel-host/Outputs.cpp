/*
 * Gives the caller an empty temporary file to fill for each target and renames them all at the
 * end. The list of files links the steps: add () appends to it, commit () marks what it has
 * renamed, and removeAll () deletes the rest. An exception before commit () therefore leaves the
 * targets as they were.
 */
#include "ostrel-host/Outputs.h"

#include "ostrel-host/Files.h"

#include "host/Module.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tool {

Outputs::~Outputs ()
{
	removeAll ();
}

std::string Outputs::add (const std::string& target)
{
	if (target.empty ())
		throw host::HostError ("an output file needs a name");
	struct stat info {};
	if (stat (target.c_str (), &info) == 0 && S_ISDIR (info.st_mode))
		throw host::HostError ("cannot write '" + target + "': it is a folder");
	const size_t slash = target.rfind ('/');
	// "a/b.wav" gives the folder "a/" and the name "b.wav", and so a temporary that starts
	// "a/.b.wav.".
	const std::string folder = slash == std::string::npos ? "." : target.substr (0, slash + 1);
	const std::string name = slash == std::string::npos ? target : target.substr (slash + 1);
	// A name of our own, made with O_EXCL and the usual permissions (the umask applies).
	const std::string stem = (slash == std::string::npos ? std::string () : folder) + "." + name + "." +
	                         std::to_string (getpid ()) + ".";
	std::string temporary;
	int fd = -1;
	for (int attempt = 0; fd < 0; ++attempt)
	{
		temporary = stem + std::to_string (files.size ()) + "-" + std::to_string (attempt);
		fd = open (temporary.c_str (), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
		// A name already taken leads to the next attempt number; other errors end the loop by
		// throwing.
		if (fd >= 0 || errno == EEXIST)
			continue;
		const int error = errno;
		if (error == ENOENT || error == ENOTDIR)
			throw host::HostError ("cannot write '" + target + "': the folder '" + folder + "' does not exist");
		throw host::HostError ("cannot write '" + target + "': " + systemError (error));
	}
	// Only the file's existence matters here; the caller opens it again by path.
	close (fd);
	files.push_back ({target, temporary});
	return temporary;
}

void Outputs::commit ()
{
	for (File& file : files)
	{
		if (rename (file.temporary.c_str (), file.target.c_str ()) != 0)
		{
			// Saved first, because the unlink calls below can change errno.
			const int error = errno;
			for (File& done : files)
				if (done.renamed)
					unlink (done.target.c_str ());
			removeAll ();
			throw host::HostError ("cannot put '" + file.target + "' in place: " + systemError (error));
		}
		file.renamed = true;
	}
	// Leaves the destructor nothing to remove.
	files.clear ();
}

void Outputs::removeAll ()
{
	for (const File& file : files)
		if (!file.renamed)
			unlink (file.temporary.c_str ());
	files.clear ();
}

} // namespace tool
