#include "app/window_startup.h"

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
    SetMessageBoxHandler({});
    const std::string title(SlotText(ConfigBlock.WindowTitle));
    window.setTitle(title);
    for (const EarlyBox& box : early) window.messageBox(box.text, box.icon, title);
}

}  // namespace pellion
