// Line-settings text -> LineSettings. A text that passes yields values the
// port driver can take; one that fails shows exactly one error box.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "serial/line_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pellion;
    static const bool quiet = (fuzz::QuietMessageBoxes(), true);
    (void)quiet;

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LineSettings settings;
    const int boxesBefore = fuzz::BoxCount();
    const bool ok = ParseLineSettings(text, settings);
    const int boxes = fuzz::BoxCount() - boxesBefore;

    FUZZ_CHECK(boxes == (ok ? 0 : 1));
    if (ok) {
        FUZZ_CHECK(std::find(kBaudRates.begin(), kBaudRates.end(), settings.baudRate) !=
                   kBaudRates.end());
        FUZZ_CHECK(settings.dataBits >= 6 && settings.dataBits <= 8);
        FUZZ_CHECK(settings.parity <= 2);
        FUZZ_CHECK(settings.stopBits <= 2);
        FUZZ_CHECK(settings.rtsEnable == 0 || settings.rtsEnable == 1);
    }
    return 0;
}
