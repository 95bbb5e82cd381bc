#include "serial/receive_side.h"

#include <string>

#include "log/log_print.h"

namespace pellion {

void DeliverReceivedBytes(FrameAssembler& assembler, std::string_view bytes,
                          const FrameSink& sink) {
    for (const char c : bytes) {
        const auto result = assembler.Push(c);
        if (result == FrameAssembler::Result::None) continue;
        // frame() is NUL-terminated in the assembler's buffer.
        const std::string_view frame = assembler.frame();
        const int length = static_cast<int>(frame.size());
        if (result == FrameAssembler::Result::BadFrame) {
            LogPrint("RX:(%03d)[%s] Error!\n", length, frame.data());
            continue;
        }
        // Handed over before the log line, so the receiver's own lines may
        // come first.
        if (sink) sink(std::string(assembler.text()));
        LogPrint("RX:(%03d)[%s]\n", length, frame.data());
    }
}

}  // namespace pellion
