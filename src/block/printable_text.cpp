#include "block/printable_text.h"

#include <cstdio>

namespace pellion {
namespace {

constexpr unsigned char kDelete = 0x7F;
constexpr char32_t kFirstC1 = 0x80, kLastC1 = 0x9F;

void AppendEscaped(std::string& out, unsigned char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
}

bool Continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of `text` (2 to
// 4 bytes) and its code point; 0 when it is not one (overlong forms and
// surrogates included).
std::size_t Utf8Sequence(std::string_view text, char32_t& code) {
    struct Form {
        unsigned char firstLead, lastLead, leadBits;
        std::size_t length;
        char32_t lowest;  // below it the form is overlong
    };
    static constexpr Form kForms[] = {
        {0xC2, 0xDF, 0x1F, 2, 0x80},
        {0xE0, 0xEF, 0x0F, 3, 0x800},
        {0xF0, 0xF4, 0x07, 4, 0x10000},
    };
    const auto lead = static_cast<unsigned char>(text[0]);
    const Form* form = nullptr;
    for (const Form& candidate : kForms)
        if (lead >= candidate.firstLead && lead <= candidate.lastLead) form = &candidate;
    if (form == nullptr) return 0;
    const std::size_t length = form->length;
    const char32_t lowest = form->lowest;
    code = lead & form->leadBits;
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!Continuation(byte)) return 0;
        code = code << 6 | (byte & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == kDelete) {
            AppendEscaped(out, byte);
            ++i;
            continue;
        }
        if (byte < 0x80) {
            out += text[i++];
            continue;
        }
        char32_t code = 0;
        const std::size_t length = Utf8Sequence(text.substr(i), code);
        if (length == 0 || (code >= kFirstC1 && code <= kLastC1)) {
            // One byte at a time: what follows a bad lead byte is looked at afresh.
            const std::size_t shown = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < shown; ++k)
                AppendEscaped(out, static_cast<unsigned char>(text[i + k]));
            i += shown;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace pellion
