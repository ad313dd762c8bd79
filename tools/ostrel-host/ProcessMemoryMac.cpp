/*
 * Asks the Mach kernel for this task's memory figures and returns the physical footprint, or 0
 * when the call fails.
 */
#include "ostrel-host/ProcessMemory.h"

#include <mach/mach.h>

namespace tool {

double processMemoryBytes ()
{
	task_vm_info_data_t info {};
	mach_msg_type_number_t count = TASK_VM_INFO_COUNT;
	if (task_info (mach_task_self (), TASK_VM_INFO, reinterpret_cast<task_info_t> (&info), &count) != KERN_SUCCESS)
		return 0;
	return static_cast<double> (info.phys_footprint);
}

} // namespace tool
