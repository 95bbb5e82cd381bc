// The block is laid out in assembly so that the 2 MiB image store can be
// filled with 0xFF without a 2 MiB initialiser in C++, and so that it lands in
// its own named section, where the packaging tool looks for it.
//
// Each text slot holds its default value and terminator written over a
// placeholder "&   ...   &": the rest of the placeholder stays behind the
// terminator, exactly as the packaging tool leaves a slot it filled.
#include "block/config_block.h"

#define PELLION_SLOT(text, width) \
    "1: .asciz \"" text           \
    "\"\n"                        \
    "   .fill (1b + " #width      \
    " - 2) - ., 1, 0x20\n"        \
    "   .ascii \"&\\0\"\n"

asm(".section .pellion_config,\"aw\",@progbits\n"
    ".balign 16\n"
    ".globl pellion_config_block\n"
    ".type pellion_config_block, @object\n"
    ".size pellion_config_block, 0x200128\n"
    "pellion_config_block:\n" PELLION_SLOT("TRB-42K", 60)  // UsbDriverPattern
    "   .long 0x00FFFFFF\n"                                // FlashEndValue
    PELLION_SLOT("1XX00000", 20)                           // ModeFlags
    PELLION_SLOT("FFFFFF", 11)                             // FlashEndText
    "   .byte 0\n" PELLION_SLOT("000000", 11)              // FlashStartText
    "   .byte 0\n" PELLION_SLOT("115200:8:N:1:D", 18)      // LineSettingsText
    "   .byte 0, 0\n" PELLION_SLOT("Firmware Update for TRB-42K_BASEREWORK", 51)  // WindowTitle
    "   .byte 0\n" PELLION_SLOT("--.--", 16)                                      // MatchVersion
    PELLION_SLOT("Update Version : 03.01.00", 33)    // UpdateVersionLabel
    "   .byte 0, 0, 0\n" PELLION_SLOT("QZC51M", 22)  // ModelCode
    "   .byte 0, 0\n"
    "   .fill 0x200000, 1, 0xFF\n"          // ImageStore: empty
    PELLION_SLOT("--.--", 16)               // ProtectedVersion
    PELLION_SLOT("TRB-42K_BASEREWORK", 22)  // ModelName
    "   .byte 0, 0\n"
    ".previous\n");

extern "C" pellion::ConfigBlockLayout pellion_config_block;

namespace pellion {

ConfigBlockLayout& ConfigBlock = pellion_config_block;
std::uint32_t FlashStartValue = 0;

}  // namespace pellion
