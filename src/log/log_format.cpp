/*
 * Builds the text of a log line in the caller's buffers, without allocating. FormatLogMessage
 * scans the format once and sends its output through a Writer that enforces the size limit;
 * numbers are reduced to a magnitude and a sign before they are padded. The stamp and the frame
 * marking work on fixed positions instead.
 */
#include "log/log_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pellion {
namespace {

// No conversion can ask for more than the message holds; also keeps the width
// arithmetic from overflowing on a format such as "%99999999999d".
constexpr int kWidthLimit = 1024;

struct Writer {
    char* out;
    std::size_t size;
    std::size_t pos = 0;
    void put(char c) {
        // Keeps the last byte free for the terminator and drops what does not fit: a size of 4
        // stores "abc" of "abcdef".
        if (pos + 1 < size) out[pos++] = c;
    }
    void pad(int count, char c) {
        for (; count > 0; --count) put(c);
    }
};

void PutNumber(Writer& w, std::uint64_t value, bool negative, unsigned base, bool upper, int width,
               bool zeroPad) {
    // Digits come out lowest first and are written back in reverse. The longest case, a 64-bit
    // value in decimal, has 20.
    char digits[24];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[n++] = set[value % base];
        value /= base;
    } while (value != 0);
    const int length = n + (negative ? 1 : 0);
    // The sign goes before padding zeros but after padding spaces: -5 at width 4 gives "-005" or "
    // -5".
    if (negative && zeroPad) w.put('-');
    w.pad(width - length, zeroPad ? '0' : ' ');
    if (negative && !zeroPad) w.put('-');
    while (n > 0) w.put(digits[--n]);
}

void PutSigned(Writer& w, std::int64_t v, int width, bool zeroPad) {
    const bool negative = v < 0;
    // Negating as unsigned also covers the smallest int64_t, whose magnitude no int64_t can hold.
    const std::uint64_t magnitude =
        negative ? 0u - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    PutNumber(w, magnitude, negative, 10, false, width, zeroPad);
}

void PutDigits2(char* out, int value) {
    value = std::clamp(value, 0, 99);
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

void FormatLogStamp(char* out, const LocalTime& time) {
    PutDigits2(out, time.hour);
    out[2] = ':';
    PutDigits2(out + 3, time.minute);
    out[5] = ':';
    PutDigits2(out + 6, time.second);
    out[8] = '.';
    const int millis = std::clamp(time.millisecond, 0, 999);
    out[9] = static_cast<char>('0' + millis / 100);
    PutDigits2(out + 10, millis % 100);
    out[12] = ' ';
}

std::size_t FormatLogMessage(char* out, std::size_t size, const char* format, va_list args) {
    if (size == 0) return 0;
    Writer w{out, size};
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            w.put(*p);
            continue;
        }
        const char* conversion = p++;
        bool zeroPad = false;
        if (*p == '0') {
            zeroPad = true;
            ++p;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') width = std::min(width * 10 + (*p++ - '0'), kWidthLimit);
        const bool isLong = *p == 'l';
        if (isLong) ++p;
        const char type = *p;
        // strchr also finds the terminator, so without the '\0' test a format ending in '%' would
        // count as known and the scan would run past its end.
        const bool known =
            type != '\0' && std::strchr(isLong ? "duxX" : "scduxX%", type) != nullptr;
        if (!known) {
            // The argument's type is unknown from here on: show the rest of
            // the format as it stands instead of guessing.
            for (const char* q = conversion; *q != '\0'; ++q) w.put(*q);
            break;
        }
        switch (type) {
            case 's': {
                const char* s = va_arg(args, const char*);
                if (s == nullptr) s = "(null)";
                const char* end = s;
                while (*end != '\0') ++end;
                // Limiting the length first keeps the cast in range; a string of 1024 or more
                // characters needs no padding at any width allowed here.
                w.pad(width - static_cast<int>(std::min<std::ptrdiff_t>(end - s, kWidthLimit)),
                      ' ');
                for (; s != end; ++s) w.put(*s);
                break;
            }
            case 'c':
                w.pad(width - 1, ' ');
                w.put(static_cast<char>(va_arg(args, int)));
                break;
            case 'd':
                PutSigned(w, isLong ? va_arg(args, long) : va_arg(args, int), width, zeroPad);
                break;
            case '%':
                w.put('%');
                break;
            default: {  // u x X
                const std::uint64_t v =
                    isLong ? va_arg(args, unsigned long) : va_arg(args, unsigned);
                PutNumber(w, v, false, type == 'u' ? 10 : 16, type == 'X', width, zeroPad);
                break;
            }
        }
    }
    out[w.pos] = '\0';
    return w.pos;
}

void MarkFrameLineEnds(char* line, std::size_t length) {
    // Keeps the subtractions below from wrapping. At length 30, positions 20 to 27 are examined
    // and the last two characters stay.
    if (length <= 20) return;
    for (std::size_t i = length - 10; i <= length - 3; ++i) {
        if (line[i] == '\r' || line[i] == '\n') line[i] = '^';
    }
}

}  // namespace pellion
