// The block is laid out in assembly so that the 2 MiB image store can be
// filled with 0xFF without a 2 MiB initialiser in C++, and so that it lands in
// its own named section, where the packaging tool looks for it (".pellion_config"
// in an ELF program, ".pellion" in a Windows one).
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

// The section's name and the symbol's type and size are written the ELF way;
// a Windows (PE) image keeps at most 8 characters of a section name, and COFF
// has neither such symbol directives nor a section stack (the block ends in
// the text section, where the compiler left its output before it).
// pellion-pack looks for either name.
#if defined(_WIN32)
#define PELLION_BLOCK_START         \
    ".section .pellion,\"dw\"\n"    \
    ".balign 16\n"                  \
    ".globl pellion_config_block\n" \
    "pellion_config_block:\n"
#define PELLION_BLOCK_END ".text\n"
#else
#define PELLION_BLOCK_START                       \
    ".section .pellion_config,\"aw\",@progbits\n" \
    ".balign 16\n"                                \
    ".globl pellion_config_block\n"               \
    ".type pellion_config_block, @object\n"       \
    ".size pellion_config_block, 0x200128\n"      \
    "pellion_config_block:\n"
#define PELLION_BLOCK_END ".previous\n"
#endif

asm(PELLION_BLOCK_START PELLION_SLOT("TRB-42K", 60)    // UsbDriverPattern
    "   .long 0x00FFFFFF\n"                            // FlashEndValue
    PELLION_SLOT("1XX00000", 20)                       // ModeFlags
    PELLION_SLOT("FFFFFF", 11)                         // FlashEndText
    "   .byte 0\n" PELLION_SLOT("000000", 11)          // FlashStartText
    "   .byte 0\n" PELLION_SLOT("115200:8:N:1:D", 18)  // LineSettingsText
    "   .byte 0, 0\n" PELLION_SLOT("Firmware Update for TRB-42K_BASEREWORK", 51)  // WindowTitle
    "   .byte 0\n" PELLION_SLOT("--.--", 16)                                      // MatchVersion
    PELLION_SLOT("Update Version : 03.01.00", 33)    // UpdateVersionLabel
    "   .byte 0, 0, 0\n" PELLION_SLOT("QZC51M", 22)  // ModelCode
    "   .byte 0, 0\n"
    "   .fill 0x200000, 1, 0xFF\n"          // ImageStore: empty
    PELLION_SLOT("--.--", 16)               // ProtectedVersion
    PELLION_SLOT("TRB-42K_BASEREWORK", 22)  // ModelName
    "   .byte 0, 0\n" PELLION_BLOCK_END);

extern "C" pellion::ConfigBlockLayout pellion_config_block;

namespace pellion {

ConfigBlockLayout& ConfigBlock = pellion_config_block;
std::uint32_t FlashStartValue = 0;

}  // namespace pellion
