/*
 * Completes a frame in the caller's buffer, then logs it and hands it to the writer.
 */
#include "wire/frame_sender.h"

#include <cstring>
#include <string_view>

#include "log/log_print.h"
#include "log/message_box.h"
#include "wire/frame.h"

namespace pellion {

long SendFrame(char* text, const FrameWriter& write) {
    if (text == nullptr) return -1;
    const std::size_t length = std::strlen(text);
    // Shorter frames such as "#CMDOK\r\n", 8 characters, skip the checksum and go out unchanged.
    if (length > kChecksumThreshold &&
        FrameChecksum(std::string_view(text, length), text + length - 4) < 0) {
        ShowMessageBox("Send Data Format Error", BoxIcon::None);
        return -1;
    }
    LogPrint("TX:(%03d)[%s]\n", static_cast<int>(length), text);
    return write(text, length);
}

}  // namespace pellion
