// Which ports a station updates. Named ports (--ports) are taken as named, in
// their order, each of them listed; otherwise, in USB mode, every listed port
// whose name holds the driver pattern (the rule that selects a port in USB
// mode, applied to every entry instead of the last one only). Serial mode
// names no radio by itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellion {

struct StationRadio {
    int port;
    std::string name;  // the port's friendly name
};

struct RadioChoice {
    std::vector<StationRadio> radios;
    std::string error;  // why there is none to update; empty when there are
};

// listed: the port list as the dialog makes it (number and friendly name).
RadioChoice ChooseRadios(const std::vector<StationRadio>& listed, bool usbMode,
                         std::string_view usbDriverPattern, const std::vector<int>& named);

}  // namespace pellion
