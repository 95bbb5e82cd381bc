#include "procedures/protect_version.h"

namespace pellion {

int ProtectVersionCheck(std::string_view t) {
    const auto at = [t](std::size_t i) { return i < t.size() ? t[i] : '\0'; };
    if (at(0) == '1' && at(1) == '.') return kVersionUnsupported;
    if (at(0) == '2' && at(1) == '.') return kVersionUnsupported;
    if (t.find("3.00.") == std::string_view::npos) return kVersionLatest;
    if (at(5) == '0' && at(6) >= '0' && at(6) <= '5') return kVersionUpdatable;
    return kVersionLatest;
}

}  // namespace pellion
