// The ports the system can open, each with a number (COM<n>) and a friendly
// name that holds "(COM<n>)". This is the one place that maps a port number
// to a device.
//
// Linux: hardware ports are numbered by device node (ttyS<k> -> k+1,
// ttyUSB<k> -> k+33, ttyACM<k> -> k+65, other nodes from 97 on in name
// order) and named "<description> [<node>] (COM<n>)". Virtual ports are the
// symbolic links in the port directory (port_directory.h): the link's name
// is the friendly name and must hold "(COM<n>)", its target is the device.
//
// Windows: the friendly names SetupAPI gives every present device, in its
// order, then the ports of the registry's serial map that no name gave
// (port_naming.h, BuildComPortTable); port n is the device "\\.\COM<n>".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pellion {

struct PortInfo {
    int number;
    std::string friendlyName;
    std::string devicePath;  // absolute
};

// Every port present now, ordered by number (Windows: in the order above).
// When two claim one number the hardware port wins, then the link whose name
// sorts first (Windows: the first claim); the others are left out.
std::vector<PortInfo> EnumeratePorts();

// The device to open for port number, or nothing when no port has it
// (Windows: the device of any number 1-999; opening it tells).
std::optional<std::string> DevicePathForPort(int number);

}  // namespace pellion
