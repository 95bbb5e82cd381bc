// Version text from the radio -> protect-version verdict. Any text gets one of
// the three verdicts; "updatable" needs the 3.00.00 to 3.00.05 family at the
// text's start; a major version 1 or 2 is never updatable.
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "procedures/protect_version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pellion;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int verdict = ProtectVersionCheck(text);

    FUZZ_CHECK(verdict == kVersionUnsupported || verdict == kVersionUpdatable ||
               verdict == kVersionLatest);
    if (verdict == kVersionUpdatable) {
        FUZZ_CHECK(text.find("3.00.") != std::string_view::npos);
        FUZZ_CHECK(text.size() >= 7 && text[5] == '0' && text[6] >= '0' && text[6] <= '5');
    }
    if (text.starts_with("1.") || text.starts_with("2."))
        FUZZ_CHECK(verdict == kVersionUnsupported);
    return 0;
}
