/*
 * Hands message boxes to one process-wide handler, guarded by a mutex so that threads may show
 * boxes while another replaces it.
 */
#include "log/message_box.h"

#include <cstdio>
#include <mutex>

namespace pellion {
namespace {
std::mutex& HandlerMutex() {
    static std::mutex m;
    return m;
}
MessageBoxHandler& Handler() {
    static MessageBoxHandler h;
    return h;
}
}  // namespace

void ShowMessageBox(std::string_view text, BoxIcon icon, std::string_view caption) {
    // Copied under the lock but called after its release, so an open box blocks no other caller.
    MessageBoxHandler handler;
    {
        std::lock_guard lock(HandlerMutex());
        handler = Handler();
    }
    if (handler) {
        handler(std::string(text), icon, std::string(caption));
        return;
    }
    // The precision bounds the text, since a string_view need not end in a null.
    std::fprintf(stderr, "[box %02X] %.*s\n", static_cast<unsigned>(icon),
                 static_cast<int>(text.size()), text.data());
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(HandlerMutex());
    Handler() = std::move(handler);
}

}  // namespace pellion
