/*
 * Queues the messages raised while the options are applied, then titles the window and replays
 * them in order under that title. A recover refusal needs no queue and goes straight to standard
 * error and a box.
 */
#include "app/window_startup.h"

#include <cstdio>
#include <string>
#include <vector>

#include "block/config_block.h"
#include "block/text_slot.h"
#include "config/startup_config.h"
#include "log/message_box.h"

namespace pellion {
namespace {

struct EarlyBox {
    std::string text;
    BoxIcon icon;
};

}  // namespace

void ApplyStartupConfigInWindow(std::span<const ConfigOption> options, DialogView& window) {
    std::vector<EarlyBox> early;
    SetMessageBoxHandler([&early](const std::string& text, BoxIcon icon, const std::string&) {
        early.push_back({text, icon});
    });
    ApplyStartupConfig(options);
    // The handler refers to the local vector, so it must be replaced before this function returns.
    SetMessageBoxHandler({});
    const std::string title(SlotText(ConfigBlock.WindowTitle));
    window.setTitle(title);
    for (const EarlyBox& box : early) window.messageBox(box.text, box.icon, title);
}

bool RefuseRecoverInWindow(const FrontEndOptions& options, DialogView& window) {
    const std::string refusal = RecoverOptionRefusal(options);
    if (refusal.empty()) return false;
    std::fprintf(stderr, "pellion: %s\n", refusal.c_str());
    window.messageBox(refusal, BoxIcon::Error, std::string(SlotText(ConfigBlock.WindowTitle)));
    return true;
}

}  // namespace pellion
