// Friendly names of the ports present -> the port list. Every entry reads
// "COM<n>" (serial mode) or "COM<n> : <name>" (USB mode), fits the 255
// characters a read-back holds, and gives back a port number of at most three
// digits; the selection, if any, is one of the entries.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dialog/port_list.h"
#include "dialog/port_list_view.h"
#include "fuzz_support.h"
#include "log/log_print.h"
#include "serial/port_naming.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pellion;
    if (size < 2) return 0;
    const bool usbMode = (data[0] & 1) != 0;
    const int preferredPort = data[1];
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    // The first line is the driver pattern, every further line one friendly name.
    const std::size_t firstFeed = text.find('\n');
    const std::string pattern(text.substr(0, firstFeed));
    std::vector<std::string> names;
    if (firstFeed != std::string_view::npos) {
        text.remove_prefix(firstFeed + 1);
        for (std::size_t feed; (feed = text.find('\n')) != std::string_view::npos;) {
            names.emplace_back(text.substr(0, feed));
            text.remove_prefix(feed + 1);
        }
        names.emplace_back(text);
    }

    PortListView view;
    const bool found = ListPorts(view, names, usbMode, pattern, preferredPort);

    FUZZ_CHECK(found == (view.portCount() > 0));
    FUZZ_CHECK(view.entries.size() <= 2 * names.size());
    FUZZ_CHECK(view.selected >= -1 && view.selected < view.portCount());
    for (const std::string& entry : view.entries) {
        FUZZ_CHECK(entry.size() <= kPortEntryMax);
        FUZZ_CHECK(entry.starts_with("COM"));
        const int number = PortNumberFromEntry(entry);
        FUZZ_CHECK(number >= 0 && number <= 999);
        const std::string prefix = "COM" + std::to_string(number);
        if (usbMode) {
            FUZZ_CHECK(entry.starts_with(prefix + " : "));
        } else {
            FUZZ_CHECK(entry == prefix);
        }
    }
    // The port table numbers a link by the same rule the list reads a name
    // with: both must agree on every plain name (no NUL, within the 255
    // characters the list reads), up to the first null-modem name, whose
    // second entry follows rules of its own. A number is listed once: a later
    // name with the same number adds nothing.
    std::size_t next = 0;
    std::set<int> seen;
    for (const std::string& name : names) {
        if (name.size() > kFriendlyNameMax || name.find('\0') != std::string::npos) break;
        const auto number = ComNumberInName(name);
        if (!number || !seen.insert(*number).second) continue;
        FUZZ_CHECK(next < view.entries.size());
        FUZZ_CHECK(PortNumberFromEntry(view.entries[next++]) == *number);
        if (name.find("com0com") != std::string::npos) break;
    }

    // The read-back on any text: no overflow, whatever the digits.
    (void)PortNumberFromEntry(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
