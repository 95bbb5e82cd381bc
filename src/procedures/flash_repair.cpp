/*
 * Sends the single write-finish command, shows the outcome in a message box and only then reports
 * it through TaskDone. A refusal, a time-out and a lost port share the failure branch, because
 * SendCommand returns 0 for each.
 */
#include "procedures/flash_repair.h"

#include "log/log_print.h"
#include "log/message_box.h"
#include "wire/messages.h"

namespace pellion {

namespace {

constexpr int kRepairProgress = 100;

}  // namespace

void ThreadRepairReq(ProcedureHost& dialog) {
    LogPrint("ThreadRepairReq Start\n");
    const int result = dialog.SendCommand(kWriteFinish.c_str(), kAwaitAck.c_str(), kRepairProgress,
                                          dialog.timing().commandTimeout);
    if (result == 1) {
        ShowMessageBox("Flash repair complete and reboot now.", BoxIcon::Information);
    } else {
        ShowMessageBox("Flash repair faild.", BoxIcon::None);
    }
    dialog.TaskDone(result == 1 ? 1 : 0, TASK_REPAIR);
    LogPrint("ThreadRepairReq Finished.\n");
}

}  // namespace pellion
