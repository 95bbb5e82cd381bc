/*
 * Turns raw lists of devices, links and names into port tables in which a number occurs only once.
 * BuildPortTable collects candidates from both its sources, sorts them and keeps the first of each
 * number. BuildComPortTable adds entries as it meets them and refuses a number already taken, so
 * there the order of the input decides. Both read numbers out of names through the same digit
 * reader, and neither keeps state between calls.
 */
#include "serial/port_naming.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <set>

namespace pellion {
namespace {

// The first numbers of the families lie 32 apart, and this continues the row: ttyACM31 gives 96,
// the last before it.
constexpr int kFirstOtherPort = 97;

struct NodeFamily {
    std::string_view prefix;
    int firstNumber;  // number of index 0
};
constexpr std::array<NodeFamily, 3> kFamilies = {{
    {"ttyS", 1},
    {"ttyUSB", 33},
    {"ttyACM", 65},
}};

// "ttyUSB3" -> 36; nothing for a node outside the families or with a suffix
// that is not a plain index.
std::optional<int> FamilyNumber(std::string_view node) {
    for (const auto& family : kFamilies) {
        if (!node.starts_with(family.prefix)) continue;
        const std::string_view index = node.substr(family.prefix.size());
        // Three digits at most keep the sum small: ttyS999 gives 1000, which BuildPortTable then
        // drops.
        if (index.empty() || index.size() > 3) return std::nullopt;
        int value = 0;
        for (const char c : index) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return family.firstNumber + value;
    }
    return std::nullopt;
}

}  // namespace

// A pos at the end of text gives 0, and a fourth digit is left unread: "1234" gives 123.
int ReadComDigits(std::string_view text, std::size_t pos) {
    int value = 0;
    for (std::size_t i = 0; i < kPortDigitsMax && pos + i < text.size(); ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<int> ComNumberInName(std::string_view name) {
    constexpr std::string_view kMarker = "(COM";
    const std::size_t marker = name.find(kMarker);
    if (marker == std::string_view::npos) return std::nullopt;
    // What follows the digits is not checked, so "(COM3 <-> COM4)" gives 3.
    const int value = ReadComDigits(name, marker + kMarker.size());
    if (value <= 0) return std::nullopt;
    return value;
}

std::vector<PortInfo> BuildPortTable(std::vector<HardwarePort> hardware,
                                     std::vector<PortLink> links) {
    struct Candidate {
        PortInfo info;
        int rank;  // 0 hardware, 1 link: hardware wins a shared number
    };
    std::vector<Candidate> candidates;

    // Sorted so that the numbers from 97 on do not depend on the order of discovery. The order is
    // by text: ttyAMA10 comes before ttyAMA2, and a new node can shift the numbers of those after
    // it.
    std::sort(hardware.begin(), hardware.end(),
              [](const HardwarePort& a, const HardwarePort& b) { return a.node < b.node; });
    int nextOther = kFirstOtherPort;
    for (auto& port : hardware) {
        int number = 0;
        if (const auto family = FamilyNumber(port.node)) {
            number = *family;
        } else {
            number = nextOther++;
        }
        if (number > kMaxPortNumber) continue;
        const std::string description =
            port.description.empty() ? std::string("Serial Port") : port.description;
        std::string name =
            description + " [" + port.devicePath + "] (COM" + std::to_string(number) + ")";
        candidates.push_back({{number, std::move(name), std::move(port.devicePath)}, 0});
    }
    for (auto& link : links) {
        const auto number = ComNumberInName(link.name);
        if (!number) continue;
        candidates.push_back({{*number, std::move(link.name), std::move(link.devicePath)}, 1});
    }

    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.info.number != b.info.number) return a.info.number < b.info.number;
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.info.friendlyName < b.info.friendlyName;
    });
    std::vector<PortInfo> table;
    for (auto& candidate : candidates) {
        // Equal numbers are neighbours after the sort, so a look at the last row is enough, and
        // the first of them is the winner.
        if (!table.empty() && table.back().number == candidate.info.number) continue;
        table.push_back(std::move(candidate.info));
    }
    return table;
}

std::string ComDevicePath(int number) {
    return "\\\\.\\COM" + std::to_string(number);
}

std::vector<PortInfo> BuildComPortTable(const std::vector<std::string>& friendlyNames,
                                        const std::vector<SerialCommEntry>& serialComm) {
    constexpr std::string_view kNullModemDriver = "com0com";
    constexpr std::string_view kMarker = "(COM";
    constexpr std::string_view kComName = "COM";

    std::vector<PortInfo> table;
    std::set<int> taken;
    const auto add = [&](int number, std::string name) {
        // The insert comes last, so a number out of range is not marked as taken; its second is
        // false for a duplicate.
        if (number <= 0 || number > kMaxPortNumber || !taken.insert(number).second) return;
        table.push_back({number, std::move(name), ComDevicePath(number)});
    };
    for (const std::string& name : friendlyNames) {
        const auto number = ComNumberInName(name);
        if (!number) continue;
        add(*number, name);
        if (name.find(kNullModemDriver) == std::string::npos) continue;
        // The pair's other end, e.g. "(COM3 <-> COM4)".
        const std::size_t other = name.find(kComName, name.find(kMarker) + kMarker.size());
        if (other != std::string::npos) add(ReadComDigits(name, other + kComName.size()), name);
    }

    std::vector<std::pair<int, const SerialCommEntry*>> mapped;
    for (const SerialCommEntry& entry : serialComm) {
        const std::string_view port = entry.portName;
        if (!port.starts_with(kComName) || port.size() == kComName.size()) continue;
        // The number is written back below to catch what the reader lets through: "COM07" reads as
        // 7 and "COM1234" as 123, so both differ from their text. "COM0" passes that test and is
        // dropped by add.
        const int number = ReadComDigits(port, kComName.size());
        // Only a plain "COM<n>": nothing may follow the digits.
        if (std::to_string(number) != port.substr(kComName.size())) continue;
        mapped.emplace_back(number, &entry);
    }
    std::sort(mapped.begin(), mapped.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [number, entry] : mapped) {
        add(number, entry->device + " (COM" + std::to_string(number) + ")");
    }
    return table;
}

}  // namespace pellion
