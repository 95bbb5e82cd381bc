// The start-up configuration of a window's run, on both platforms: its boxes
// (an S-record file that cannot be read) come before the dialog exists and
// are shown over the window, captioned with the title the configuration
// leaves (/t may come after the /f whose file fails).
#pragma once

#include <span>

#include "app/front_end_options.h"
#include "config/command_line.h"
#include "dialog/dialog_view.h"

namespace pellion {

void ApplyStartupConfigInWindow(std::span<const ConfigOption> options, DialogView& window);

// --recover that the settings leave without a ModelCode to prove the radio's
// model with: said in a box and on standard error. True when refused; the
// program then ends with kExitFailed before any port is opened.
bool RefuseRecoverInWindow(const FrontEndOptions& options, DialogView& window);

}  // namespace pellion
