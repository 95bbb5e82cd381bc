/*
 * Saves and restores the flash and the half-written flag as three text lines followed by raw
 * bytes. Saving stores just the span from the lowest to the highest programmed byte, and loading
 * rebuilds the rest by erasing first. Both directions share the header text and the six-digit
 * address width, so a change of format has to be made in both.
 */
#include "sim_state.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace pellion::sim {

namespace {

constexpr const char* kHeader = "pellion-radio-sim state 1";
constexpr int kAddressDigits = 6;

// Takes exactly six hex digits. from_chars stops at the first character it can't use, so "12G456"
// parses as 0x12 and is refused because the end was not reached.
std::optional<std::uint32_t> ParseAddress(std::string_view text) {
    std::uint32_t value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.size() != kAddressDigits || ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

bool SaveState(const std::string& path, const FlashModel& flash, const RadioState& state,
               std::string& error) {
    // No newline ends this text: each branch below starts with its own.
    std::string head = std::string(kHeader) + "\nhalf-written " + (state.halfWritten ? "1" : "0");
    std::span<const std::uint8_t> bytes;
    if (const auto range = flash.ProgrammedRange()) {
        char line[64];
        std::snprintf(line, sizeof line, "\nprogrammed %06X %06X\n", range->first, range->last);
        head += line;
        bytes = flash.Contents().subspan(range->first, range->last - range->first + 1);
    } else {
        head += "\nprogrammed none\n";
    }
    // Writing beside the target leaves the previous state file untouched until the rename.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Pushes buffered bytes out now, so that a failed write shows in the stream state before
        // the rename.
        out.flush();
        if (!out) {
            error = "cannot write " + temporary + ": " + std::strerror(errno);
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool LoadState(const std::string& path, FlashModel& flash, RadioState& state, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return true;
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    const auto refuse = [&](const std::string& why) {
        error = path + " is not a state file of the simulated radio: " + why;
        return false;
    };
    std::string header, halfLine, programmedLine;
    if (!std::getline(in, header) || header != kHeader) return refuse("no header");
    if (!std::getline(in, halfLine) ||
        (halfLine != "half-written 0" && halfLine != "half-written 1"))
        return refuse("no half-written line");
    if (!std::getline(in, programmedLine) || !programmedLine.starts_with("programmed "))
        return refuse("no programmed line");
    const std::string_view range = std::string_view(programmedLine).substr(11);
    std::optional<std::uint32_t> first, last;
    if (range != "none") {
        first = ParseAddress(range.substr(0, kAddressDigits));
        // The length test comes first, as the index and the second substr need all 13 characters.
        last = range.size() == 2 * kAddressDigits + 1 && range[kAddressDigits] == ' '
                   ? ParseAddress(range.substr(kAddressDigits + 1))
                   : std::nullopt;
        // Refusing last < first also keeps the size computed below from wrapping.
        if (!first || !last || *last < *first || *last >= kFlashSize)
            return refuse("a programmed range out of the flash");
    }
    // Stream buffer iterators keep bytes that look like whitespace, which formatted reads would
    // skip.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    // LAST is inclusive: 000100 to 0001FF needs 256 bytes.
    const std::size_t expected = first ? *last - *first + 1 : 0;
    if (bytes.size() != expected)
        return refuse(std::to_string(bytes.size()) + " bytes of flash where the range holds " +
                      std::to_string(expected));
    // Every check has passed by here, so a refused file leaves flash and state as they were.
    flash.Erase();
    if (first) flash.Program(*first, bytes);
    state.halfWritten = halfLine == "half-written 1";
    return true;
}

}  // namespace pellion::sim
