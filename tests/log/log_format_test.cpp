/*
 * Checks the text that FormatLogMessage and FormatLogStamp produce, including cut output and
 * out-of-range times. The message tests go through the variadic helper Format, which builds the
 * va_list, looks for writes behind the buffer and compares the returned length with the text. The
 * helper's own checks therefore run on every call, even where a test ignores the returned string.
 */
#include "log/log_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace pellion {
namespace {

// Not printf-checked on purpose: some cases feed formats a compiler would
// reject, to show what the formatter does with them.
std::string Format(std::size_t size, const char* format, ...) {
    std::vector<char> out(size + 8, '#');  // guard bytes behind the buffer
    va_list args;
    va_start(args, format);
    const std::size_t written = FormatLogMessage(out.data(), size, format, args);
    va_end(args);
    for (std::size_t i = size; i < out.size(); ++i) {
        EXPECT_EQ(out[i], '#') << "wrote past the buffer at " << i << " for " << format;
    }
    // With size 0 there is no room for a terminator, so the buffer still holds only '#' and must
    // not be read as a C string. The returned length goes unchecked here.
    if (size == 0) return {};
    // The returned length counts the characters stored before the terminator, not the length the
    // uncut text would have had.
    EXPECT_EQ(written, std::string(out.data()).size()) << format;
    return std::string(out.data());
}

struct FormatCase {
    const char* what;
    std::string actual;
    std::string expected;
};

TEST(FormatLogMessage, ConversionsTheProgramUses) {
    constexpr std::size_t kSize = 1024;
    // The Format calls run while this table is built, before the loop compares anything. Width
    // includes the sign, so -42 with %05d gives "-0042". From an unknown conversion on, the rest
    // of the format is copied unchanged. The huge width fills all 15 usable characters with
    // blanks, so the 7 is lost.
    const std::vector<FormatCase> cases = {
        {"%s", Format(kSize, "[%s]", "#CMDOK"), "[#CMDOK]"},
        {"%s width pads left", Format(kSize, "[%5s]", "ab"), "[   ab]"},
        {"%s null", Format(kSize, "%s", static_cast<const char*>(nullptr)), "(null)"},
        {"%c", Format(kSize, "%c%c", 'A', 'B'), "AB"},
        {"%d", Format(kSize, "%d", -42), "-42"},
        {"%d min", Format(kSize, "%d", INT_MIN), "-2147483648"},
        {"%03d", Format(kSize, "(%03d)", 8), "(008)"},
        {"%03d wider value", Format(kSize, "%03d", 1234), "1234"},
        {"%05d negative", Format(kSize, "%05d", -42), "-0042"},
        {"%5d negative", Format(kSize, "%5d", -42), "  -42"},
        {"%u", Format(kSize, "%u", 4294967295u), "4294967295"},
        {"%x", Format(kSize, "%x", 0xBEEFu), "beef"},
        {"%X", Format(kSize, "%X - %X", 0u, 0xFFFFFFu), "0 - FFFFFF"},
        {"%02X", Format(kSize, "%02X", 5u), "05"},
        {"%06X", Format(kSize, "%06X", 0x1000u), "001000"},
        {"%08X", Format(kSize, "%08X", 0xDEADBEEFu), "DEADBEEF"},
        // A long is read whole, however wide it is (64 bits on Linux, 32 on Windows).
        {"%ld", Format(kSize, "%ld", LONG_MIN), std::to_string(LONG_MIN)},
        {"%lX", Format(kSize, "%lX", ULONG_MAX), std::string(2 * sizeof(long), 'F')},
        {"%%", Format(kSize, "100%%"), "100%"},
        {"plain", Format(kSize, "Canceled.\n"), "Canceled.\n"},
        {"unknown conversion stops reading arguments", Format(kSize, "a%d %q %s", 1, "never read"),
         "a1 %q %s"},
        {"%l before s is unknown", Format(kSize, "%ls %d", L"x", 3), "%ls %d"},
        {"lone % at the end", Format(kSize, "50%"), "50%"},
        {"huge width is capped by the buffer", Format(16, "%99999999999d", 7),
         std::string(15, ' ')},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.what;
    }
}

TEST(FormatLogMessage, CutsAtTheBufferAndNeverWritesPastIt) {
    const std::string longText(3000, 'x');
    struct Cut {
        std::size_t size;
        std::size_t expectedLength;
    };
    for (const Cut c : {Cut{1024, 1023}, Cut{5, 4}, Cut{1, 0}}) {
        EXPECT_EQ(Format(c.size, "%s", longText.c_str()).size(), c.expectedLength)
            << "buffer of " << c.size;
        // Zero padding to 2000 digits exceeds each of these sizes, so padding must stop at the
        // same limit as copied text.
        EXPECT_EQ(Format(c.size, "%02000d", 1).size(), c.expectedLength) << "buffer of " << c.size;
    }
    // The result is always empty; the check that matters is the guard loop inside Format.
    Format(0, "%s", "nothing may be written");
}

TEST(FormatLogStamp, TwelveCharactersAndABlank) {
    struct StampCase {
        LocalTime time;
        std::string expected;
    };
    // Clamping follows the digits available, not the clock: hour 100 becomes 99 and second 60
    // stays, which keeps the length fixed.
    const std::vector<StampCase> cases = {
        {{9, 5, 7, 42}, "09:05:07.042 "},
        {{23, 59, 59, 999}, "23:59:59.999 "},
        {{0, 0, 0, 0}, "00:00:00.000 "},
        {{100, -1, 60, 1000}, "99:00:60.999 "},  // out of range: clamped, still 13
    };
    for (const StampCase& c : cases) {
        // Zero-filled with one extra byte, so the text ends even if the formatter writes only the
        // stamp itself.
        char out[kLogStampLength + 1] = {};
        FormatLogStamp(out, c.time);
        EXPECT_EQ(std::string(out), c.expected);
    }
}

}  // namespace
}  // namespace pellion
