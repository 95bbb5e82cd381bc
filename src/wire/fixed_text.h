// Texts joined at compile time, so that the wire catalogue spells each tag
// once and builds every frame and every awaited-response list from it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace pellion {

// N characters and a terminator, usable wherever a C string or a
// std::string_view is wanted.
template <std::size_t N>
struct FixedText {
    std::array<char, N + 1> chars{};

    static constexpr std::size_t size() { return N; }
    constexpr const char* data() const { return chars.data(); }
    constexpr const char* c_str() const { return chars.data(); }
    constexpr std::string_view view() const { return {chars.data(), N}; }
    constexpr operator std::string_view() const { return view(); }  // NOLINT: meant to convert
};

template <std::size_t L>
constexpr FixedText<L - 1> Text(const char (&literal)[L]) {
    FixedText<L - 1> text;
    for (std::size_t i = 0; i + 1 < L; ++i) text.chars[i] = literal[i];
    return text;
}

template <std::size_t... Ns>
constexpr FixedText<(Ns + ...)> Join(const FixedText<Ns>&... parts) {
    FixedText<(Ns + ...)> text;
    std::size_t at = 0;
    ((std::copy_n(parts.chars.data(), Ns, text.chars.data() + at), at += Ns), ...);
    return text;
}

}  // namespace pellion
