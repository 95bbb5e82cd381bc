// The worker that reads the radio's version (and first announces an attached
// unit when the ModeFlags name one). Reports TASK_VERSION.
#pragma once

#include "procedures/procedure_host.h"

namespace pellion {

void ThreadVersionReq(ProcedureHost& dialog);

}  // namespace pellion
