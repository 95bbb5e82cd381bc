// The port list on Windows as the program builds it: a Ports-class device a
// small fixture registers with SetupAPI (Wine lists none of its own), and
// the registry's serial map, where the test prefix has its mapped ports.
#include "serial/port_table.h"

#include <gtest/gtest.h>
#include <windows.h>
// After <windows.h>: the class GUIDs are defined, not only declared, here.
#include <initguid.h>
// After <initguid.h>.
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pellion {
namespace {

constexpr int kMappedPort = PELLION_WINE_SERIALCOMM_PORT;

// A device of the Ports class with a friendly name, as a USB serial adapter's
// driver registers it; removed again when the fixture goes.
class FakePortsDevice {
  public:
    explicit FakePortsDevice(const std::string& friendlyName)
        : set_(::SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr)) {
        if (set_ == INVALID_HANDLE_VALUE) return;
        device_.cbSize = sizeof device_;
        constexpr char kHardwareId[] = "ROOT\\PELLIONTESTPORT\0";  // a list: two NULs
        registered_ =
            ::SetupDiCreateDeviceInfoA(set_, "PELLIONTESTPORT", &GUID_DEVCLASS_PORTS, nullptr,
                                       nullptr, DICD_GENERATE_ID, &device_) &&
            ::SetupDiSetDeviceRegistryPropertyA(set_, &device_, SPDRP_FRIENDLYNAME,
                                                reinterpret_cast<const BYTE*>(friendlyName.c_str()),
                                                static_cast<DWORD>(friendlyName.size() + 1)) &&
            ::SetupDiSetDeviceRegistryPropertyA(set_, &device_, SPDRP_HARDWAREID,
                                                reinterpret_cast<const BYTE*>(kHardwareId),
                                                sizeof kHardwareId) &&
            ::SetupDiRegisterDeviceInfo(set_, &device_, 0, nullptr, nullptr, nullptr);
    }
    ~FakePortsDevice() {
        if (set_ == INVALID_HANDLE_VALUE) return;
        if (registered_) ::SetupDiRemoveDevice(set_, &device_);
        ::SetupDiDestroyDeviceInfoList(set_);
    }
    FakePortsDevice(const FakePortsDevice&) = delete;
    FakePortsDevice& operator=(const FakePortsDevice&) = delete;

    bool registered() const { return registered_; }

  private:
    HDEVINFO set_;
    SP_DEVINFO_DATA device_{};
    bool registered_ = false;
};

// Where port `number` stands in the table; -1 when it is not there.
int IndexOf(const std::vector<PortInfo>& table, int number) {
    const auto found = std::find_if(table.begin(), table.end(), [number](const PortInfo& port) {
        return port.number == number;
    });
    return found == table.end() ? -1 : static_cast<int>(found - table.begin());
}

std::string Describe(const std::vector<PortInfo>& table) {
    std::string text;
    for (const auto& port : table)
        text += "\n  " + std::to_string(port.number) + " | " + port.friendlyName + " | " +
                port.devicePath;
    return text;
}

TEST(EnumeratePortsOnWindows, ARegisteredPortsDeviceComesFirstByItsFriendlyName) {
    const FakePortsDevice adapter("TRB-42K USB Serial Port (COM51)");
    ASSERT_TRUE(adapter.registered()) << "SetupAPI error " << ::GetLastError();
    const auto table = EnumeratePorts();
    const int adapterAt = IndexOf(table, 51);
    ASSERT_GE(adapterAt, 0) << Describe(table);
    EXPECT_EQ(table[adapterAt].friendlyName, "TRB-42K USB Serial Port (COM51)");
    EXPECT_EQ(table[adapterAt].devicePath, "\\\\.\\COM51");
    // Ahead of the serial map's ports, whatever their numbers.
    const int mappedAt = IndexOf(table, kMappedPort);
    ASSERT_GE(mappedAt, 0) << Describe(table);
    EXPECT_LT(adapterAt, mappedAt) << Describe(table);
}

TEST(EnumeratePortsOnWindows, TheSerialMapGivesPortsNoFriendlyNameNamed) {
    const auto table = EnumeratePorts();
    const int mappedAt = IndexOf(table, kMappedPort);
    ASSERT_GE(mappedAt, 0) << Describe(table);
    const PortInfo& mapped = table[mappedAt];
    const std::string suffix = " (COM" + std::to_string(kMappedPort) + ")";
    EXPECT_TRUE(mapped.friendlyName.starts_with("\\Device\\")) << mapped.friendlyName;
    EXPECT_TRUE(mapped.friendlyName.ends_with(suffix)) << mapped.friendlyName;
    EXPECT_EQ(mapped.devicePath, "\\\\.\\COM" + std::to_string(kMappedPort));
}

TEST(EnumeratePortsOnWindows, AFriendlyNameWinsOverTheSerialMapForItsNumber) {
    const std::string name = "Radio cable (COM" + std::to_string(kMappedPort) + ")";
    const FakePortsDevice cable(name);
    ASSERT_TRUE(cable.registered()) << "SetupAPI error " << ::GetLastError();
    const auto table = EnumeratePorts();
    EXPECT_EQ(std::count_if(table.begin(), table.end(),
                            [](const PortInfo& port) { return port.number == kMappedPort; }),
              1)
        << Describe(table);
    const int at = IndexOf(table, kMappedPort);
    ASSERT_GE(at, 0);
    EXPECT_EQ(table[at].friendlyName, name);
}

TEST(DevicePathForPortOnWindows, EveryNumberTheListCanShowNamesItsDevice) {
    EXPECT_EQ(DevicePathForPort(1), "\\\\.\\COM1");
    EXPECT_EQ(DevicePathForPort(999), "\\\\.\\COM999");
    EXPECT_EQ(DevicePathForPort(0), std::nullopt);
    EXPECT_EQ(DevicePathForPort(1000), std::nullopt);
}

}  // namespace
}  // namespace pellion
