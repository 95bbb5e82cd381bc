// For tests: puts the ConfigBlock (image store included) and FlashStartValue
// back to the values the program started with, so that one test's options do
// not leak into the next.
#pragma once

namespace pellion {

void RestoreConfigBlockDefaults();

}  // namespace pellion
