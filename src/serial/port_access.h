// Whether this user may open a port's device and, when an open failed, why
// in the user's words. Each platform implements it beside its port
// (port_access_posix.cpp, port_access_win32.cpp).
#pragma once

#include <string>

#include "serial/port_open_failure.h"

namespace pellion {

// Judged from the device node alone (its owner, group and mode against this
// process's user and groups): nothing is opened, since an open raises the
// modem lines.
struct DeviceAccess {
    bool mayOpen = true;
    std::string group;   // when not: the group that owns the node
    std::string advice;  // when not: what lets the user in
};
DeviceAccess JudgeDeviceAccess(const std::string& devicePath);

// The failure for an open of devicePath that the system refused with error
// (errno; GetLastError on Windows): permission denied with the node's group and what to do, in
// use with the holder where it can be known, a missing device, or the
// system's own text.
PortOpenFailure DescribeOpenError(const std::string& devicePath, int error);

}  // namespace pellion
