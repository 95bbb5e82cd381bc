// The rules that give ports their numbers and friendly names, apart from
// where the ports are found, so they can be checked without devices.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/port_table.h"

namespace pellion {

inline constexpr std::size_t kPortDigitsMax = 3;  // digits read after "COM"
inline constexpr int kMaxPortNumber = 999;        // the most three digits can say

// The port number written at `pos`: up to three decimal digits, ending at the
// first non-digit; 0 when there is none.
int ReadComDigits(std::string_view text, std::size_t pos);

// The number after the first "(COM" in name, read by ReadComDigits; nothing
// when there is no "(COM" or the number is 0. The port list applies the same
// rule to the friendly names it is given.
std::optional<int> ComNumberInName(std::string_view name);

struct HardwarePort {
    std::string node;         // "ttyUSB0"
    std::string devicePath;   // "/dev/ttyUSB0"
    std::string description;  // product or driver text, may be empty
};

struct PortLink {
    std::string name;        // the link's own name
    std::string devicePath;  // its resolved, absolute target
};

// Numbers and names every port and orders the table as EnumeratePorts()
// promises. Hardware nodes of no known family take 97, 98, ... in name order.
std::vector<PortInfo> BuildPortTable(std::vector<HardwarePort> hardware,
                                     std::vector<PortLink> links);

// Windows: the device of port n, "\\.\COM<n>".
std::string ComDevicePath(int number);

// One entry of the registry's map of serial devices
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM): "\Device\Serial0" -> "COM1".
struct SerialCommEntry {
    std::string device;
    std::string portName;
};

// Windows: a port per friendly name that holds "(COM<n>)" with n > 0, in the
// names' order, named by it (a name that also holds "com0com", a virtual
// null-modem pair, gives the pair's other end too: the "COM<m>" after the
// first number); then, by number, every "COM<n>" of the registry's map that
// no name gave, named "<device> (COM<n>)". The first claim of a number wins.
std::vector<PortInfo> BuildComPortTable(const std::vector<std::string>& friendlyNames,
                                        const std::vector<SerialCommEntry>& serialComm);

}  // namespace pellion
