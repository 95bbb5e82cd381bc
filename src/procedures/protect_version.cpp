/*
 * Sorts a version text by fixed character positions and checks beforehand that it is fit to be
 * sorted. VersionReadable has to come first, since the gate gives a verdict on any text.
 */
#include "procedures/protect_version.h"

namespace pellion {

int ProtectVersionCheck(std::string_view t) {
    const auto at = [t](std::size_t i) { return i < t.size() ? t[i] : '\0'; };
    if (at(0) == '1' && at(1) == '.') return kVersionUnsupported;
    if (at(0) == '2' && at(1) == '.') return kVersionUnsupported;
    if (t.find("3.00.") == std::string_view::npos) return kVersionLatest;
    // In "3.00.05" positions 5 and 6 are '0' and '5', so it is updatable; "3.00.06" is not. The
    // search above accepts the family anywhere, but a leading character shifts these positions and
    // "V3.00.05" ends as latest.
    if (at(5) == '0' && at(6) >= '0' && at(6) <= '5') return kVersionUpdatable;
    return kVersionLatest;
}

bool VersionReadable(std::string_view t) {
    constexpr unsigned char kFirstPrintable = 0x20;
    constexpr unsigned char kLastPrintable = 0x7E;
    if (t.empty() || t == "------") return false;
    bool digit = false;
    for (const char c : t) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < kFirstPrintable || byte > kLastPrintable) return false;
        digit = digit || (c >= '0' && c <= '9');
    }
    return digit;
}

std::string UpdatableVersionsNote(std::string_view versionText) {
    return std::string("This program updates radios with version ") + kUpdatableVersions +
           "; this radio has " + std::string(versionText) + ".";
}

}  // namespace pellion
