// The one-command flash repair: ends write mode and lets the radio reboot.
// Reports TASK_REPAIR.
#pragma once

#include "procedures/procedure_host.h"

namespace pellion {

void ThreadRepairReq(ProcedureHost& dialog);

}  // namespace pellion
