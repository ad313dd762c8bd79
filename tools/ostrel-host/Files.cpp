/*
 * Checks and reads the files a user names, and turns failures into host::HostError with a short
 * reason. Paths go through checkReadable() first; readWholeFile() then collects the bytes and
 * restoreStateFile() hands them to a component as a stream.
 */
#include "ostrel-host/Files.h"

#include "host/MemoryStream.h"
#include "host/Module.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tool {

std::string asPartOfSentence (std::string message)
{
	while (!message.empty () && (message.back () == '.' || message.back () == ' '))
		message.pop_back ();
	// The cast matters: std::tolower is undefined for a negative char, which a byte of a non-ASCII
	// message can be.
	if (!message.empty ())
		message[0] = static_cast<char> (std::tolower (static_cast<unsigned char> (message[0])));
	return message;
}

std::string systemError (int error)
{
	return asPartOfSentence (std::strerror (error));
}

void checkReadable (const std::string& path, const std::string& what)
{
	struct stat info {};
	if (stat (path.c_str (), &info) != 0)
		throw host::HostError ("cannot open " + what + " '" + path + "': " + systemError (errno));
	// A folder can be opened for reading and fails only at the first read, so it is turned away
	// here with a plainer message.
	if (S_ISDIR (info.st_mode))
		throw host::HostError ("cannot open " + what + " '" + path + "': it is a folder");
	if (access (path.c_str (), R_OK) != 0)
		throw host::HostError ("cannot open " + what + " '" + path + "': " + systemError (errno));
}

std::vector<uint8_t> readWholeFile (const std::string& path, const std::string& what, size_t limit)
{
	checkReadable (path, what);
	const int fd = open (path.c_str (), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		throw host::HostError ("cannot open " + what + " '" + path + "': " + systemError (errno));
	std::vector<uint8_t> bytes;
	uint8_t buffer[65536];
	for (;;)
	{
		const ssize_t got = read (fd, buffer, sizeof buffer);
		if (got == 0)
			break;
		if (got < 0)
		{
			// A signal came before any data did; nothing is lost, so the read is tried again.
			if (errno == EINTR)
				continue;
			// Saved because close() may change errno before the message is made.
			const int error = errno;
			close (fd);
			throw host::HostError ("cannot read " + what + " '" + path + "': " + systemError (error));
		}
		bytes.insert (bytes.end (), buffer, buffer + got);
		// Checked as the data comes in, so a huge file or an endless device is given up at most
		// one buffer past the limit. A file of exactly limit bytes passes.
		if (bytes.size () > limit)
		{
			close (fd);
			throw host::HostError (what + " '" + path + "' is larger than " + std::to_string (limit / (1024 * 1024)) + " MiB");
		}
	}
	close (fd);
	return bytes;
}

void restoreStateFile (Steinberg::Vst::IComponent& component, const std::string& path)
{
	host::MemoryStream state (readWholeFile (path, "state file", size_t (1) << 31));
	if (component.setState (&state) != Steinberg::kResultOk)
		throw host::HostError ("the plug-in refused the state in '" + path + "'");
}

} // namespace tool
