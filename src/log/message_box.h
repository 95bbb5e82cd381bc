// Modal message boxes, reachable from every layer and thread. The front end
// installs a handler (the window, the console, a recording fake in tests);
// a call returns only when the box has been dismissed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pellion {

enum class BoxIcon : unsigned { None = 0x00, Error = 0x10, Information = 0x40 };

using MessageBoxHandler =
    std::function<void(const std::string& text, BoxIcon icon, const std::string& caption)>;

// Shows a box through the installed handler; without one, prints it to stderr.
void ShowMessageBox(std::string_view text, BoxIcon icon = BoxIcon::None,
                    std::string_view caption = {});

// Installs a handler (an empty function restores the stderr default).
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace pellion
