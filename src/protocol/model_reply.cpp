/*
 * Takes the name out of a model reply, keeps it behind a mutex and fills in an unset ModelCode
 * from it. ReportedModelName returns a copy, so a later reply can't change what a reader holds.
 */
#include "protocol/model_reply.h"

#include <mutex>

#include "block/config_block.h"
#include "block/text_slot.h"
#include "log/log_print.h"
#include "protocol/reply_parsers.h"

namespace pellion {

namespace {

std::mutex nameMutex;
std::string reportedModelName;

void StoreName(std::string_view name) {
    std::lock_guard lock(nameMutex);
    reportedModelName.assign(name);
}

}  // namespace

bool ModelCodeUnset() {
    return ConfigBlock.ModelCode[0] == '\0' || ConfigBlock.ModelCode[0] == '&';
}

std::string ReportedModelName() {
    std::lock_guard lock(nameMutex);
    return reportedModelName;
}

void ParseModelReply(std::string_view frame) {
    const auto name = ModelNameField(frame);
    const bool replace = ModelCodeUnset();
    // The tighter limit counts only when ModelCode will be overwritten: a 30-character name passes
    // with a code present and fails without one.
    if (!name || (replace && name->size() > kModelCodeCapacity)) {
        StoreName({});
        LogPrint("Model Name Get Failed.\n");
        return;
    }
    StoreName(*name);
    const std::string text(*name);
    LogPrint("Model Name [%s] Set.\n", text.c_str());
    if (replace) {
        CopyToSlot(ConfigBlock.ModelCode, text);
        LogPrint("Model code replaced.\n");
    }
}

}  // namespace pellion
