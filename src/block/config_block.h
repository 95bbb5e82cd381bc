// The configuration record every copy of the program carries in its own
// initialised data. The packaging tool finds it in the program file (section
// ".pellion_config") and writes model, line settings, flash range, mode
// flags, texts and the scrambled firmware image over it. Offsets and widths
// are a file format shared with that tool: they must never move.
//
// Who writes it, all on the user-interface thread:
//   config/startup_config.cpp  FlashEndValue from its text, before the options
//   config/command_line.cpp    every field an option names (/s, /x, /y, ...)
//   image/srecord_import.cpp   the image store, emptied for a refused /f when
//                              no empty store of its own can be had
//   protocol/model_reply.cpp   an unset ModelCode, from the radio's model name
//   block/config_defaults.cpp  the start values again (tests only)
// Every other file only reads it. The log's level is copied out of ModeFlags
// by the start-up steps; the log keeps its own copy (log_print.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellion {

inline constexpr std::size_t kImageStoreSize = 0x200000;  // bytes, 2 MiB

struct ConfigBlockLayout {
    char UsbDriverPattern[60];    // /d  text searched in friendly names (USB mode)
    std::uint32_t FlashEndValue;  //     exclusive end of FlashRange
    char ModeFlags[20];           // /s  eight option characters, see mode_flags.h
    char FlashEndText[11];        // /y  hex text of FlashEndValue
    char padding0[1];
    char FlashStartText[11];  // /x  hex text of FlashStartValue
    char padding1[1];
    char LineSettingsText[18];  // /u  "rate:bits:parity:stop:rts"
    char padding2[2];
    char WindowTitle[51];  // /t
    char padding3[1];
    char MatchVersion[16];        // /c  shown in the settings summary only
    char UpdateVersionLabel[33];  // /r  "Update Version : " + UpdateVersion (byte 213)
    char padding4[3];
    char ModelCode[22];  // /e  sent in the ID confirm
    char padding5[2];
    std::uint8_t ImageStore[kImageStoreSize];  // /f  scrambled firmware image
    char ProtectedVersion[16];                 // /n  shown in the settings summary only
    char ModelName[22];                        // /m
    char padding6[2];
};

inline constexpr std::size_t kUpdateVersionOffset = 17;  // within UpdateVersionLabel
inline constexpr std::size_t kUpdateVersionWidth = 16;

static_assert(offsetof(ConfigBlockLayout, UsbDriverPattern) == 0x000);
static_assert(offsetof(ConfigBlockLayout, FlashEndValue) == 0x03C);
static_assert(offsetof(ConfigBlockLayout, ModeFlags) == 0x040);
static_assert(offsetof(ConfigBlockLayout, FlashEndText) == 0x054);
static_assert(offsetof(ConfigBlockLayout, padding0) == 0x05F);
static_assert(offsetof(ConfigBlockLayout, FlashStartText) == 0x060);
static_assert(offsetof(ConfigBlockLayout, padding1) == 0x06B);
static_assert(offsetof(ConfigBlockLayout, LineSettingsText) == 0x06C);
static_assert(offsetof(ConfigBlockLayout, padding2) == 0x07E);
static_assert(offsetof(ConfigBlockLayout, WindowTitle) == 0x080);
static_assert(offsetof(ConfigBlockLayout, padding3) == 0x0B3);
static_assert(offsetof(ConfigBlockLayout, MatchVersion) == 0x0B4);
static_assert(offsetof(ConfigBlockLayout, UpdateVersionLabel) == 0x0C4);
static_assert(offsetof(ConfigBlockLayout, UpdateVersionLabel) + kUpdateVersionOffset == 0x0D5);
static_assert(offsetof(ConfigBlockLayout, padding4) == 0x0E5);
static_assert(offsetof(ConfigBlockLayout, ModelCode) == 0x0E8);
static_assert(offsetof(ConfigBlockLayout, padding5) == 0x0FE);
static_assert(offsetof(ConfigBlockLayout, ImageStore) == 0x100);
static_assert(offsetof(ConfigBlockLayout, ProtectedVersion) == 0x200100);
static_assert(offsetof(ConfigBlockLayout, ModelName) == 0x200110);
static_assert(offsetof(ConfigBlockLayout, padding6) == 0x200126);
static_assert(sizeof(ConfigBlockLayout) == 0x200128);

// The process-wide block, in the program's initialised data (config_block.cpp).
extern ConfigBlockLayout& ConfigBlock;

// Inclusive start of FlashRange; 0 when the program starts. Not part of the block.
extern std::uint32_t FlashStartValue;

}  // namespace pellion
