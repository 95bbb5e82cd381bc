// Port access on Windows: a COM port's device carries no owner or group a
// user could be added to, so any user may try it; an open that fails says
// why in the system's words, and "access denied" as what it means for a
// serial port, another program holding it.
#include <windows.h>

#include "serial/port_access.h"
#include "serial/port_access_text.h"
#include "serial/win32_system_error.h"

namespace pellion {

DeviceAccess JudgeDeviceAccess(const std::string&) {
    return {};
}

PortOpenFailure DescribeOpenError(const std::string&, int error) {
    const auto code = static_cast<DWORD>(error);
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            // A serial port opens for one program at a time: this is what
            // Windows answers the second one. It does not say which.
            return {PortOpenFailure::Kind::InUse,
                    InUseReason(std::nullopt) + "\nClose that program, then try again."};
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return {PortOpenFailure::Kind::NoSuchPort, SystemErrorText(code)};
        default:
            return {PortOpenFailure::Kind::Other, SystemErrorText(code)};
    }
}

}  // namespace pellion
