// The start-up configuration of a window's run, on both platforms: its boxes
// (an S-record file that cannot be read) come before the dialog exists and
// are shown over the window, captioned with the title the configuration
// leaves (/t may come after the /f whose file fails).
#pragma once

#include <span>

#include "config/command_line.h"
#include "dialog/dialog_view.h"

namespace pellion {

void ApplyStartupConfigInWindow(std::span<const ConfigOption> options, DialogView& window);

}  // namespace pellion
