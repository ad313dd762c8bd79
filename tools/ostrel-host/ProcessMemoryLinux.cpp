/*
 * Multiplies the resident page count in /proc/self/statm by the page size; an unreadable file
 * gives 0.
 */
#include "ostrel-host/ProcessMemory.h"

#include <fstream>
#include <unistd.h>

namespace tool {

double processMemoryBytes ()
{
	std::ifstream statm ("/proc/self/statm");
	double pages = 0, resident = 0;
	statm >> pages >> resident;
	return resident * static_cast<double> (sysconf (_SC_PAGESIZE));
}

} // namespace tool
