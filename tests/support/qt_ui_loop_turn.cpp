// The turn of Qt's event loop, for tests whose dialog runs on Qt's loop (the
// window and the console, with the program's own ui_loop_qt.cpp).
#include <QCoreApplication>
#include <QEventLoop>

#include "support/ui_loop_turn.h"

namespace pellion::test {

void TurnUiLoop(std::chrono::milliseconds limit) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(limit.count()));
}

}  // namespace pellion::test
