// The program's icon, the mark the desktop entry also shows
// (packaging/pellion.svg, built into the program).
#pragma once

#include <QIcon>

namespace pellion {

// The mark drawn at the sizes window systems ask for; a null icon when the
// built-in drawing cannot be read. Needs a QGuiApplication.
QIcon PellionIcon();

}  // namespace pellion
