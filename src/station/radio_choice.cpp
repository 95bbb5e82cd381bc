/*
 * Picks the radios for a batch from the port list, either by the port numbers named or by a text
 * in the port's name. The result holds radios or an error, not both.
 */
#include "station/radio_choice.h"

#include <algorithm>

#include "station/station_text.h"

namespace pellion {

RadioChoice ChooseRadios(const std::vector<StationRadio>& listed, bool usbMode,
                         std::string_view usbDriverPattern, const std::vector<int>& named) {
    RadioChoice choice;
    // Named ports win in either mode, and the driver pattern is not checked for them. A port named
    // twice is taken twice.
    if (!named.empty()) {
        std::string missing;
        for (const int port : named) {
            const auto found =
                std::find_if(listed.begin(), listed.end(),
                             [port](const StationRadio& r) { return r.port == port; });
            if (found == listed.end()) {
                // Collects every missing port, so one message names them all.
                missing += (missing.empty() ? "" : ", ") + ComName(port);
            } else {
                choice.radios.push_back(*found);
            }
        }
        // A port named but not found is an adapter to look at before a batch
        // begins, not a radio to skip.
        if (!missing.empty()) {
            choice.radios.clear();
            choice.error = "not in the port list: " + missing;
        }
        return choice;
    }
    if (!usbMode) {
        choice.error = "serial mode: name the radios' ports with --ports=<n>,<n>,...";
        return choice;
    }
    for (const StationRadio& radio : listed) {
        // The pattern may stand anywhere in the name, but its case must match.
        if (radio.name.find(usbDriverPattern) != std::string::npos) choice.radios.push_back(radio);
    }
    if (choice.radios.empty())
        choice.error = "no port's name holds \"" + std::string(usbDriverPattern) + "\"";
    return choice;
}

}  // namespace pellion
