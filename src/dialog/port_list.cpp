#include "dialog/port_list.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>

#include "block/decimal_text.h"
#include "block/printable_text.h"
#include "log/log_print.h"
#include "serial/port_naming.h"

namespace pellion {
namespace {

constexpr std::string_view kComMarker = "(COM";
constexpr std::string_view kNullModemDriver = "com0com";
constexpr std::string_view kComName = "COM";

// The platform hands over a NUL-terminated text in a 256-byte buffer: nothing
// after a NUL, nothing past the buffer.
std::string_view AsFriendlyName(const std::string& name) {
    std::string_view text(name.c_str());
    return text.substr(0, kFriendlyNameMax);
}

}  // namespace

void AddPortEntry(DialogView& view, int portNumber, std::string_view friendlyName, bool usbMode,
                  std::string_view usbDriverPattern, int preferredPort) {
    // Shown and logged with its control characters escaped; the driver
    // pattern is matched against the name as it is.
    const std::string name = PrintableText(friendlyName);
    LogPrint("COM%d [%s]\n", portNumber, name.c_str());

    std::string entry = "COM" + std::to_string(portNumber);
    if (usbMode) entry += " : " + name;
    // The read-back holds 255 characters: a long friendly name is cut to fit.
    if (entry.size() > kPortEntryMax) entry.resize(kPortEntryMax);
    view.addPort(entry, usbMode ? std::string() : name);

    const bool likely = usbMode ? friendlyName.find(usbDriverPattern) != std::string_view::npos
                                : portNumber == preferredPort;
    if (likely) view.selectPort(view.portCount() - 1);
}

bool ListPorts(DialogView& view, const std::vector<std::string>& friendlyNames, bool usbMode,
               std::string_view usbDriverPattern, int preferredPort,
               const PortNumberTest& leadsToPort, std::vector<std::string>* entryNames) {
    view.resetPorts();
    if (entryNames != nullptr) entryNames->clear();
    const auto add = [&](int n, std::string_view name) {
        AddPortEntry(view, n, name, usbMode, usbDriverPattern, preferredPort);
        if (entryNames != nullptr) entryNames->emplace_back(name);
    };
    LogPrint("-- COM Port List start --\n");

    const auto leads = [&](int n) { return !leadsToPort || leadsToPort(n); };
    // The numbers the names give as their own, so that the far end of a pair
    // waits for its own name instead of taking the near end's.
    std::set<int> ownNumbers;
    for (const std::string& stored : friendlyNames) {
        const std::string_view name = AsFriendlyName(stored);
        const std::size_t marker = name.find(kComMarker);
        if (marker == std::string_view::npos) continue;
        const int n = ReadComDigits(name, marker + kComMarker.size());
        if (n > 0 && leads(n)) ownNumbers.insert(n);
    }

    std::set<int> listed;
    for (const std::string& stored : friendlyNames) {
        const std::string_view name = AsFriendlyName(stored);
        const std::size_t marker = name.find(kComMarker);
        if (marker == std::string_view::npos) continue;
        const std::size_t digits = marker + kComMarker.size();
        const int n = ReadComDigits(name, digits);
        if (n <= 0 || !leads(n) || !listed.insert(n).second) continue;
        add(n, name);

        if (name.find(kNullModemDriver) != std::string_view::npos) {
            // The pair's other end, e.g. "(COM3 <-> COM4)", without the
            // positive test of the first number.
            const std::size_t other = name.find(kComName, digits);
            if (other != std::string_view::npos) {
                const int m = ReadComDigits(name, other + kComName.size());
                if (leads(m) && !ownNumbers.contains(m) && listed.insert(m).second) add(m, name);
            }
        }
    }

    const int count = view.portCount();
    if (count > 0) {
        LogPrint("-- COM Port List end. count=%d --\n", count);
        return true;
    }
    LogPrint("-- COM Port List end. NotFound --\n");
    return false;
}

int PortNumberFromEntry(std::string_view entry) {
    constexpr std::size_t kNumberStart = 3;  // just after "COM"
    if (entry.size() <= kNumberStart) return 0;
    std::string_view text = entry.substr(kNumberStart);
    const std::int64_t value = AtoiValue(text.substr(0, text.find('\0')));
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

}  // namespace pellion
