// What the Qt front ends need of the dialog's loop on Linux.
#pragma once

#include <QObject>

#include "dialog/ui_loop.h"

namespace pellion {

// The QObject behind a loop that MakeUiLoop made on Linux: it goes with the
// dialog, so connections made with it as context end with the dialog too.
QObject& LoopObject(UiLoop& loop);

}  // namespace pellion
