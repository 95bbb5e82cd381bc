/*
 * Builds the text report of a configuration block and its firmware image, and prints it for the
 * process-wide block. ShowCopyInfo applies the flash range and the options first, then
 * RenderCopyInfo collects the fields, the flash range, the mode flags and the image lines in one
 * Report, whose text it hands over at the end. Only the state of the image chain and a refused
 * import decide the exit code; neither keeps the report from being printed. Field texts go through
 * Escaped, so each stays on its own line.
 */
#include "app/copy_info.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>

#include "block/mode_flags.h"
#include "block/text_slot.h"
#include "config/command_line.h"
#include "config/startup_config.h"
#include "image/image_store.h"
#include "image/srecord_import.h"
#include "log/message_box.h"

namespace pellion {
namespace {

// mingw-w64's C library, as libstdc++ selects it, formats like C99 (%zu);
// GCC checks a plain printf format there against Microsoft's instead.
#if defined(__MINGW_PRINTF_FORMAT)
#define PELLION_REPORT_FORMAT __MINGW_PRINTF_FORMAT
#else
#define PELLION_REPORT_FORMAT printf
#endif

class Report {
  public:
    // The format and its arguments are numbers 2 and 3 for the compiler's check because `this`
    // counts as the first. A line is cut at 511 characters: vsnprintf returns the uncut length, so
    // min() keeps the append within what the buffer really holds. The line break is added
    // afterwards and so survives a cut.
    void line(const char* format, ...) __attribute__((format(PELLION_REPORT_FORMAT, 2, 3))) {
        std::array<char, 512> buffer;
        va_list args;
        va_start(args, format);
        const int length = std::vsnprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (length < 0) return;
        text_.append(buffer.data(), std::min<std::size_t>(length, buffer.size() - 1));
        text_ += '\n';
    }
    void raw(std::string_view text) {
        text_ += text;
        text_ += '\n';
    }
    void append(std::string_view lines) { text_ += lines; }
    std::string take() { return std::move(text_); }

  private:
    std::string text_;
};

// Every byte outside printable ASCII (and the quote and backslash) is
// escaped, so that a damaged or odd field can neither break the report's
// lines nor hide a character.
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        // Through unsigned char, a byte such as 0xE9 compares as 233 and prints as two hex digits;
        // a signed char would be negative and fall under the wrong test.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            // Five characters hold a backslash, the x, two hex digits and the terminator.
            std::array<char, 5> escaped;
            std::snprintf(escaped.data(), escaped.size(), "\\x%02X", c);
            out += escaped.data();
        } else {
            out += ch;
        }
    }
    return out;
}

std::string Quoted(std::string_view text) {
    return '"' + Escaped(text) + '"';
}

std::string Character(char c) {
    return "'" + Escaped(std::string_view(&c, 1)) + "'";
}

// A leading '&' marks a field as unset. An empty text does not count as unset here, which is why
// BlockFields treats an empty model code by itself.
bool Unset(std::string_view text) {
    return !text.empty() && text[0] == '&';
}

// A null unsetNote means the field has no fallback to name, so even a text that begins with '&' is
// printed plainly. The name column is 19 wide, exactly the length of "UpdateVersionLabel:"; a
// longer name would push its value out of line.
void Field(Report& report, const char* name, std::string_view text, const char* unsetNote) {
    if (unsetNote != nullptr && Unset(text)) {
        report.line("  %-19s %s (unset: %s)", name, Quoted(text).c_str(), unsetNote);
    } else {
        report.line("  %-19s %s", name, Quoted(text).c_str());
    }
}

void BlockFields(Report& report, const ConfigBlockLayout& block) {
    // Each field by the name the packaging docs and pellion-pack use.
    report.raw("Settings");
    Field(report, "UsbDriverPattern:", SlotText(block.UsbDriverPattern), nullptr);
    report.line("  %-19s 0x%08X", "FlashEndValue:", block.FlashEndValue);
    Field(report, "ModeFlags:", SlotText(block.ModeFlags), nullptr);
    Field(report, "FlashEndText:", SlotText(block.FlashEndText), "FlashEndValue is used");
    Field(report, "FlashStartText:", SlotText(block.FlashStartText), "the range starts at 0");
    Field(report, "LineSettingsText:", SlotText(block.LineSettingsText),
          "the serial defaults are used");
    Field(report, "WindowTitle:", SlotText(block.WindowTitle), nullptr);
    Field(report, "MatchVersion:", SlotText(block.MatchVersion), nullptr);
    Field(report, "UpdateVersionLabel:", SlotText(block.UpdateVersionLabel), nullptr);
    // Both an empty text and one beginning with '&' mean that the radio's model name is used.
    // Field() recognises only the second, so the empty one is written out here.
    const std::string_view modelCode = SlotText(block.ModelCode);
    if (modelCode.empty()) {
        report.line("  %-19s \"\" (unset: the radio's model name is used)", "ModelCode:");
    } else {
        Field(report, "ModelCode:", modelCode, "the radio's model name is used");
    }
    Field(report, "ProtectedVersion:", SlotText(block.ProtectedVersion), nullptr);
    Field(report, "ModelName:", SlotText(block.ModelName), nullptr);
}

void ModeFlagWords(Report& report, const char (&flags)[kModeFlagsSlot]) {
    const auto flag = [&](const char* name, std::size_t position, std::string_view words) {
        report.line("  %-21s %s %s", name, Character(flags[position]).c_str(),
                    std::string(words).c_str());
    };
    report.raw("Mode flags");
    flag("connection kind:", kConnectionKind,
         flags[kConnectionKind] == '1'
             ? "USB: connects by itself to the port named by UsbDriverPattern"
             : "serial: the user picks the port and presses Version");
    // Only the first of the two unit code characters decides: 'X' there means none, whereas an 'X'
    // in the second is printed as part of the code.
    if (flags[kUnitCode] == 'X') {
        flag("unit code:", kUnitCode, "none");
    } else {
        report.line("  %-21s %s %s unit %s%s: unit request first, no CP-mode step",
                    "unit code:", Character(flags[kUnitCode]).c_str(),
                    Character(flags[kUnitCode + 1]).c_str(),
                    Escaped(std::string_view(&flags[kUnitCode], 1)).c_str(),
                    Escaped(std::string_view(&flags[kUnitCode + 1], 1)).c_str());
    }
    // Signed comparison, as the log writer makes it: bytes from 0x80 up are "off".
    const auto level = static_cast<signed char>(flags[kLogLevel]);
    // '0' is below '1' and gives "off", as does byte 0x80, which is -128 when signed. '2' is the
    // file, and everything else from '1' up, such as '3', is debugger output.
    flag("log level:", kLogLevel,
         level < '1'    ? "off"
         : level == '2' ? "log file PellionHHMM.txt"
                        : "debugger output (standard error)");
    // The remaining flags differ in the character they test. '1' turns the status check on but the
    // version check off, and the last two compare with '0', so any other character there selects
    // the second wording.
    flag("write-status check:", kWriteStatusCheck,
         flags[kWriteStatusCheck] == '1' ? "USE: status read after every chunk" : "SKIP");
    flag("version check:", kVersionCheck,
         flags[kVersionCheck] == '1' ? "SKIP: Version goes straight to ready"
                                     : "USE: version request and protect-version gate");
    flag("write-mode response:", kWriteModeResponse,
         flags[kWriteModeResponse] == '0' ? "OK & CFLSD" : "OK Only");
    flag("command sequence:", kCommandSequence,
         flags[kCommandSequence] == '0' ? "Normal" : "for AIS Unit");
}

bool ImageLines(Report& report, ConstImageStoreSpan store, std::uint32_t flashStart,
                std::uint32_t flashEnd) {
    // The block lines are gathered apart because the number of blocks is printed above them and is
    // known only after the whole chain has been walked.
    Report blockLines;
    BlockChain chain(store);
    std::size_t blocks = 0;
    // 64 bits wide, so that adding up the 32-bit byte counts of many blocks does not wrap.
    std::uint64_t totalBytes = 0;
    while (const auto block = chain.next()) {
        ++blocks;
        totalBytes += block->ByteCount;
        blockLines.line("  block %zu: start %06X end %06X bytes %u", blocks, block->StartAddress,
                        block->EndAddress, block->ByteCount);
    }
    // The digest is taken even when the chain is damaged, so the figures still appear and the
    // error line follows them. The chain's status is read after the loop, when next() has given
    // up, since only then does it tell how the walk ended.
    const WrittenChunks chunks = DigestWrittenChunks(store, flashStart, flashEnd);
    const bool sound = !ChainFailed(chain.status());
    report.raw("Firmware image");
    report.line("  blocks: %zu", blocks);
    report.append(blockLines.take());
    report.line("  total bytes: %llu", static_cast<unsigned long long>(totalBytes));
    // Shown beside the sum made above so that the two can be compared; without a block there is
    // nothing to compare.
    if (blocks > 0) report.line("  TotalByteCount: %u", TotalByteCount(store));
    report.line("  chunks written: %zu (%zu bytes)", chunks.written, chunks.written * kChunkSize);
    report.line("  chunks skipped outside the flash range: %zu", chunks.skipped);
    report.line("  CRC-32: %08X", chunks.crc);
    if (chunks.written > 0) {
        report.raw(
            "  (of the bytes an update writes into the radio, in the order it writes them;\n"
            "   pellion --info --firmware=FILE gives the same for the release's S-record file)");
    }
    if (!sound) report.line("  error: %s", std::string(ChainStatusText(chain.status())).c_str());
    return sound;
}

}  // namespace

// Views the block's own image store as a span of kImageStoreSize bytes and leaves the rest to the
// overload below.
CopyInfo RenderCopyInfo(const ConfigBlockLayout& block, std::uint32_t flashStartValue) {
    return RenderCopyInfo(block, ConstImageStoreSpan(block.ImageStore, kImageStoreSize),
                          flashStartValue);
}

CopyInfo RenderCopyInfo(const ConfigBlockLayout& block, ConstImageStoreSpan store,
                        std::uint32_t flashStartValue) {
    Report report;
    // A copy without firmware is said before anything else: the rest of the
    // report would only show it as zeros.
    if (ImageStoreEmpty(store)) report.raw(kNoImageInCopy);
    BlockFields(report, block);
    report.line("Flash range: %06X - %06X (start inclusive, end exclusive)", flashStartValue,
                block.FlashEndValue);
    ModeFlagWords(report, block.ModeFlags);
    const bool sound = ImageLines(report, store, flashStartValue, block.FlashEndValue);
    return {report.take(), sound};
}

int ShowCopyInfo(std::span<const ConfigOption> options, std::FILE* out) {
    // The summary's log lines are left out: asking what a copy carries should
    // not open a log file. A file given with /f that brings no image is said
    // once, below, instead of in the import's box.
    ApplyFlashRangeTexts();
    // Boxes are swallowed only while the options are applied. The empty handler set afterwards
    // ends that, and option warnings go to standard error, which keeps `out` for the report alone.
    SetMessageBoxHandler([](const std::string&, BoxIcon, const std::string&) {});
    PrintOptionWarnings(ApplyOptions(options), stderr);
    SetMessageBoxHandler({});
    const CopyInfo info = RenderCopyInfo(ConfigBlock, TheImageStore(), FlashStartValue);
    std::fputs(info.text.c_str(), out);
    // Flushed before anything is written to standard error, so that the report comes ahead of the
    // refusal when both end up on the same terminal.
    std::fflush(out);
    const std::string& refusal = ImageImportRefusal();
    if (!refusal.empty()) {
        std::fprintf(stderr, "pellion: %s\n", refusal.c_str());
        return 1;
    }
    // A refused import has already returned 1 above; here the damaged chain gives 1 too, though
    // the report has been printed.
    return info.imageSound ? 0 : 1;
}

}  // namespace pellion
