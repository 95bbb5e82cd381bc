// Port table for Windows: the friendly names of every device present, walked
// through SetupAPI, then the ports the registry's map of serial devices names
// that no friendly name gave (a port whose driver sets no friendly name, or
// Wine's ports, which SetupAPI does not list).
#include <windows.h>
// After <windows.h>, which it needs.
#include <setupapi.h>

#include <array>
#include <memory>
#include <type_traits>

#include "serial/port_naming.h"
#include "serial/port_table.h"

namespace pellion {
namespace {

constexpr DWORD kFriendlyNameBytes = 256;  // the name's buffer, terminator included
constexpr DWORD kRegistryTextBytes = 256;

struct DeviceSetCloser {
    void operator()(void* set) const { ::SetupDiDestroyDeviceInfoList(set); }
};
using DeviceSet = std::unique_ptr<std::remove_pointer_t<HDEVINFO>, DeviceSetCloser>;

struct KeyCloser {
    void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using RegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// Every present device of every class, in SetupAPI's order; those without a
// friendly name are left out.
std::vector<std::string> FriendlyNames() {
    std::vector<std::string> names;
    const HDEVINFO all =
        ::SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (all == INVALID_HANDLE_VALUE) return names;
    const DeviceSet set(all);
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!::SetupDiEnumDeviceInfo(all, index, &device)) break;
        std::array<char, kFriendlyNameBytes> name{};
        if (::SetupDiGetDeviceRegistryPropertyA(all, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                reinterpret_cast<BYTE*>(name.data()),
                                                kFriendlyNameBytes, nullptr) != TRUE)
            continue;
        // A driver may store the text without its terminator.
        name.back() = '\0';
        names.emplace_back(name.data());
    }
    return names;
}

// The values of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: device name -> "COM<n>".
std::vector<SerialCommEntry> SerialCommMap() {
    std::vector<SerialCommEntry> entries;
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &opened) != ERROR_SUCCESS)
        return entries;
    const RegistryKey key(opened);
    for (DWORD index = 0;; ++index) {
        std::array<char, kRegistryTextBytes> device{};
        std::array<char, kRegistryTextBytes> port{};
        DWORD deviceLength = kRegistryTextBytes - 1;
        DWORD portBytes = kRegistryTextBytes - 1;
        DWORD type = 0;
        const LONG result =
            ::RegEnumValueA(opened, index, device.data(), &deviceLength, nullptr, &type,
                            reinterpret_cast<BYTE*>(port.data()), &portBytes);
        if (result == ERROR_NO_MORE_ITEMS) break;
        // One too long for the buffers is no port name of ours; the walk goes on.
        if (result != ERROR_SUCCESS || type != REG_SZ) continue;
        entries.push_back({device.data(), port.data()});
    }
    return entries;
}

}  // namespace

std::vector<PortInfo> EnumeratePorts() {
    return BuildComPortTable(FriendlyNames(), SerialCommMap());
}

std::optional<std::string> DevicePathForPort(int number) {
    // As the system names it: the device may be present without any list
    // naming it, and opening it says whether it is there.
    if (number <= 0 || number > kMaxPortNumber) return std::nullopt;
    return ComDevicePath(number);
}

}  // namespace pellion
