// pellion --list-ports: the port list as the window fills it, each entry with
// its device and whether this user may open it, and the entry USB mode
// selects with the current settings. It opens no port, writes no log and
// needs neither a display nor the single-instance lock, so it can be asked
// while an update runs.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/command_line.h"
#include "serial/port_access.h"
#include "serial/port_table.h"

namespace pellion {

struct ListedPort {
    int number;
    std::string name;          // the friendly name as the window's entry shows it (escaped)
    std::string device;        // empty when the port table has no device for the number
    DeviceAccess access;       // whether this user may open the device
    std::string friendlyName;  // the name as it is, for matching the driver pattern
};

struct PortListing {
    std::vector<ListedPort> ports;       // in the window's order
    std::optional<int> usbSelection;     // index of the entry USB mode selects
    std::optional<int> serialSelection;  // index of the entry serial mode preselects
};

// The list the dialog makes of `table` (the same rules: "(COM<n>)", the
// second entry of a null-modem pair, names cut to the entry's length) and the
// entry each mode would select.
PortListing BuildPortListing(const std::vector<PortInfo>& table, std::string_view usbDriverPattern);

struct ListingChoice {
    bool usbMode;  // mode flag 0 is '1'
    std::string_view usbDriverPattern;
    std::optional<int> port;  // --port
};

// One line per port ("COM<n>", name, device in columns; "no access" and the
// device's group after a device this user may not open, and what would let
// the user in once below the ports), then the entry USB mode selects and
// what this run would connect to or preselect. Control characters in names
// and devices are escaped.
std::string RenderPortListing(const PortListing& listing, const ListingChoice& choice);

// Prints the listing of `table` to `out` with the configuration as it
// stands, each device's access judged from its node. 0, or
// kExitConnectionFailed when the table gives no entry (said on `err`).
int PrintPortListing(const std::vector<PortInfo>& table, std::optional<int> port, std::FILE* out,
                     std::FILE* err);

// Applies the options to the configuration, then PrintPortListing of the
// ports present now.
int ShowPortList(std::span<const ConfigOption> options, std::optional<int> port, std::FILE* out,
                 std::FILE* err);

}  // namespace pellion
