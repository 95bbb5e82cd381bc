/*
 * Runs up to two exchanges in sequence, the optional unit announcement and then the version
 * request, and reports one result for both. A failed announcement ends the run, so the version is
 * then not requested. Both paths call TaskDone once, and the closing log line follows when the
 * dialog has finished reacting.
 */
#include "procedures/version_request.h"

#include "block/config_block.h"
#include "block/mode_flags.h"
#include "log/log_print.h"
#include "wire/messages.h"

namespace pellion {

namespace {

constexpr int kUnitRequestProgress = 30;
constexpr int kVersionRequestProgress = 70;
constexpr char kNoUnit = 'X';

}  // namespace

void ThreadVersionReq(ProcedureHost& dialog) {
    LogPrint("ThreadVersionReq Start\n");
    const char unit0 = ConfigBlock.ModeFlags[kUnitCode];
    const char unit1 = ConfigBlock.ModeFlags[kUnitCode + 1];
    // Only the first character decides the skip; the second is used as it stands.
    if (unit0 == kNoUnit) {
        LogPrint("ThreadVersionReq Step1:AIS Unit Request Skip.\n");
    } else {
        LogPrint("ThreadVersionReq Step1:AIS Unit %c%c Request.\n", unit0, unit1);
        // The code is patched into a local copy, so the shared request text keeps its form for the
        // next run.
        auto request = kUnitRequest.chars;
        request[kUnitRequestCodeIndex] = unit0;
        request[kUnitRequestCodeIndex + 1] = unit1;
        if (!dialog.SendCommand(request.data(), kAwaitAck.c_str(), kUnitRequestProgress,
                                dialog.timing().unitRequestTimeout)) {
            dialog.TaskDone(0, TASK_VERSION);
            LogPrint("ThreadVersionReq Finished.\n");
            return;
        }
    }
    LogPrint("ThreadVersionReq Step2:Version Request.\n");
    const int result = dialog.SendCommand(kVersionRequest.c_str(), kAwaitVersion.c_str(),
                                          kVersionRequestProgress, dialog.timing().versionTimeout);
    dialog.TaskDone(result == 1 ? 1 : 0, TASK_VERSION);
    LogPrint("ThreadVersionReq Finished.\n");
}

}  // namespace pellion
