#include "views/console_words.h"

#include <string_view>

#include "dialog/window_instructions.h"
#include "procedures/write_procedure.h"

namespace pellion {
namespace {

struct Rewording {
    std::string_view window;   // as the dialog says it
    std::string_view console;  // what the console says in its place
};

constexpr Rewording kRewordings[] = {
    // The console presses Start as soon as it may: it says why it does.
    {kReadyText, "Ready to update the radio firmware."},
    // A console run ends after a failure; the next try is a new run.
    {kReconnectAndVersionText, " Reconnect it and run the update again."},
    // The console takes the port from --port and presses Version itself.
    {kChoosePortNote, ""},
    // The console has no "Open firmware...": only the option loads a file.
    {kNoImageHint, kConsoleNoImageHint},
    // The console asks no one: it says what to run instead of a Yes.
    {kWriteAnywayQuestion, "To write it anyway, run the update again with --recover."},
    {kChoosePortQuestion, "Choose the radio's port with --port=<number>."},
};

// Texts reworded only when they are the whole text.
constexpr Rewording kWholeRewordings[] = {
    // A copy without an image, and no file given: the window goes on to
    // show "Open firmware..."; the console ends here, so it says the way out
    // at once.
    {kEmptyImageText, kConsoleEmptyImageText},
};

}  // namespace

std::string ConsoleWords(const std::string& text) {
    for (const Rewording& rewording : kWholeRewordings)
        if (text == rewording.window) return std::string(rewording.console);
    std::string words = text;
    for (const Rewording& rewording : kRewordings) {
        for (std::size_t at = words.find(rewording.window); at != std::string::npos;
             at = words.find(rewording.window, at + rewording.console.size())) {
            words.replace(at, rewording.window.size(), rewording.console);
        }
    }
    return words;
}

}  // namespace pellion
