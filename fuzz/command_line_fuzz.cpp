// Argument text -> configuration block. Every text field stays terminated
// inside its own slot, and nothing outside the option fields changes: not the
// paddings between them, not the image store behind them.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "block/config_block.h"
#include "block/config_defaults.h"
#include "config/command_line.h"
#include "config/settings_summary.h"
#include "fuzz_support.h"
#include "log/log_print.h"

namespace {

using namespace pellion;

struct Slot {
    std::size_t offset;
    std::size_t size;
};

#define PELLION_SLOT_OF(field)                                              \
    Slot {                                                                  \
        offsetof(ConfigBlockLayout, field), sizeof ConfigBlockLayout::field \
    }

// Text fields that must keep a terminator. ModeFlags is read one position at a
// time and needs none.
const Slot kTextSlots[] = {
    PELLION_SLOT_OF(UsbDriverPattern),   PELLION_SLOT_OF(FlashEndText),
    PELLION_SLOT_OF(FlashStartText),     PELLION_SLOT_OF(LineSettingsText),
    PELLION_SLOT_OF(WindowTitle),        PELLION_SLOT_OF(MatchVersion),
    PELLION_SLOT_OF(UpdateVersionLabel), PELLION_SLOT_OF(ModelCode),
    PELLION_SLOT_OF(ProtectedVersion),   PELLION_SLOT_OF(ModelName),
};

// Bytes no option may touch.
const Slot kFixedSlots[] = {
    PELLION_SLOT_OF(padding0),
    PELLION_SLOT_OF(padding1),
    PELLION_SLOT_OF(padding2),
    PELLION_SLOT_OF(padding3),
    PELLION_SLOT_OF(padding4),
    PELLION_SLOT_OF(padding5),
    PELLION_SLOT_OF(ImageStore),
    PELLION_SLOT_OF(padding6),
    // The label's prefix "Update Version : " stays when /r replaces the version.
    Slot{offsetof(ConfigBlockLayout, UpdateVersionLabel), kUpdateVersionOffset},
};

const auto* Bytes(const ConfigBlockLayout& block) {
    return reinterpret_cast<const unsigned char*>(&block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet =
        (fuzz::QuietMessageBoxes(), SetDebugOutputSink([](std::string_view) {}), true);
    (void)quiet;
    static const auto start = [] {
        RestoreConfigBlockDefaults();
        return std::make_unique<ConfigBlockLayout>(ConfigBlock);
    }();
    RestoreConfigBlockDefaults();

    // /f would import whatever file the text names (a device, a pipe); the
    // import has its own target. Any other letter runs as given.
    std::string text(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = text.find("/f"); at != std::string::npos; at = text.find("/f", at)) {
        text[at + 1] = 'F';
    }

    ApplyCommandLine(text);

    const auto* now = Bytes(ConfigBlock);
    for (const Slot& slot : kTextSlots) {
        FUZZ_CHECK(std::memchr(now + slot.offset, '\0', slot.size) != nullptr);
    }
    for (const Slot& slot : kFixedSlots) {
        FUZZ_CHECK(std::memcmp(now + slot.offset, Bytes(*start) + slot.offset, slot.size) == 0);
    }

    // The summary reads every field back; logging to the (silenced) debugger
    // output makes it format each line.
    SetLogLevel('1');
    LogSettingsSummary();
    return 0;
}
