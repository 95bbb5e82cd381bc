// The console's words for what the dialog tells a window's user to do with
// its buttons. The console (and a station's updates, which are console runs)
// presses Version and Start by itself, so "click the Start button" would send
// its reader to a button that is not there: it says what to do instead, and
// drops what it does itself. Every other text passes unchanged.
#pragma once

#include <string>

namespace pellion {

// What the console says in place of the window's ways to a firmware file.
inline constexpr const char* kConsoleNoImageHint =
    "Start the program with --firmware=FILE (or /f<file>) to write an S-record file.";
inline constexpr const char* kConsoleEmptyImageText =
    "No firmware image to write. Start the program with --firmware=FILE (or /f<file>) to write "
    "an S-record file.";

// The text with every instruction to a window's user in console words; ""
// when the text was nothing but such an instruction that the console
// carries out itself.
std::string ConsoleWords(const std::string& text);

}  // namespace pellion
