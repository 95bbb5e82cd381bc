#include "log/log_format.h"

#include <cstdint>

namespace pellion {
namespace {

struct Writer {
    char* out;
    std::size_t size;
    std::size_t pos = 0;
    void put(char c) {
        if (pos + 1 < size) out[pos++] = c;
    }
};

void PutNumber(Writer& w, std::uint32_t value, bool negative, unsigned base, bool upper,
               int width, bool zeroPad) {
    char digits[16];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[n++] = set[value % base];
        value /= base;
    } while (value != 0);
    int length = n + (negative ? 1 : 0);
    if (negative && zeroPad) w.put('-');
    for (; length < width; ++length) w.put(zeroPad ? '0' : ' ');
    if (negative && !zeroPad) w.put('-');
    while (n > 0) w.put(digits[--n]);
}

}  // namespace

std::size_t FormatLogMessage(char* out, std::size_t size, const char* format, va_list args) {
    if (size == 0) return 0;
    Writer w{out, size};
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            w.put(*p);
            continue;
        }
        ++p;
        bool zeroPad = false;
        if (*p == '0') {
            zeroPad = true;
            ++p;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        switch (*p) {
            case 's': {
                const char* s = va_arg(args, const char*);
                if (s == nullptr) s = "(null)";
                int length = 0;
                for (const char* q = s; *q != '\0'; ++q) ++length;
                for (; length < width; ++length) w.put(' ');
                for (; *s != '\0'; ++s) w.put(*s);
                break;
            }
            case 'c':
                w.put(static_cast<char>(va_arg(args, int)));
                break;
            case 'd': {
                const int v = va_arg(args, int);
                const bool negative = v < 0;
                const std::uint32_t magnitude =
                    negative ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
                PutNumber(w, magnitude, negative, 10, false, width, zeroPad);
                break;
            }
            case 'u':
                PutNumber(w, va_arg(args, unsigned), false, 10, false, width, zeroPad);
                break;
            case 'x':
                PutNumber(w, va_arg(args, unsigned), false, 16, false, width, zeroPad);
                break;
            case 'X':
                PutNumber(w, va_arg(args, unsigned), false, 16, true, width, zeroPad);
                break;
            case '%':
                w.put('%');
                break;
            case '\0':
                --p;  // a lone '%' at the end: stop at the terminator
                break;
            default:
                w.put('%');
                w.put(*p);
                break;
        }
    }
    out[w.pos] = '\0';
    return w.pos;
}

}  // namespace pellion
