#include "serial/port_table.h"
#include "serial/port_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "serial/port_naming.h"
#include "support/pty_pair.h"

namespace pellion {
namespace {

TEST(ComNumberInName, PortListRule) {
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"TRB-42K Simulated Radio (COM200)", 200},
        {"USB Serial Port (COM7)", 7},
        {"(COM1234)", 123},  // three digits at most
        {"(COM007)", 7},
        {"a (COM7) b (COM8)", 7},
        {"(COM12x)", 12},
        {"(COM0)", std::nullopt},
        {"(COMx)", std::nullopt},
        {"(COM", std::nullopt},
        {"COM5", std::nullopt},
        {"(com5)", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(ComNumberInName(name), expected) << "name: " << name;
    }
}

TEST(BuildPortTable, NumbersNamesAndOrder) {
    const auto table = BuildPortTable(
        {
            {"ttyUSB0", "/dev/ttyUSB0", "TRB-42K USB Serial"},
            {"ttyS3", "/dev/ttyS3", ""},
            {"ttyS0", "/dev/ttyS0", "16550A"},
            {"ttyACM1", "/dev/ttyACM1", "Modem"},
            {"rfcomm0", "/dev/rfcomm0", "BT"},
            {"ttyAMA0", "/dev/ttyAMA0", ""},
            {"ttyUSBx", "/dev/ttyUSBx", ""},  // not a plain index: an "other" node
        },
        {
            {"Radio (COM200)", "/dev/pts/4"},
            {"Shadow of ttyS0 (COM1)", "/dev/pts/5"},  // number taken by hardware
            {"b second (COM201)", "/dev/pts/7"},
            {"a first (COM201)", "/dev/pts/6"},
            {"no number here", "/dev/pts/8"},
        });
    std::vector<std::string> got;
    for (const auto& p : table) {
        got.push_back(std::to_string(p.number) + "|" + p.friendlyName + "|" + p.devicePath);
    }
    const std::vector<std::string> expected = {
        "1|16550A [/dev/ttyS0] (COM1)|/dev/ttyS0",
        "4|Serial Port [/dev/ttyS3] (COM4)|/dev/ttyS3",
        "33|TRB-42K USB Serial [/dev/ttyUSB0] (COM33)|/dev/ttyUSB0",
        "66|Modem [/dev/ttyACM1] (COM66)|/dev/ttyACM1",
        "97|BT [/dev/rfcomm0] (COM97)|/dev/rfcomm0",
        "98|Serial Port [/dev/ttyAMA0] (COM98)|/dev/ttyAMA0",
        "99|Serial Port [/dev/ttyUSBx] (COM99)|/dev/ttyUSBx",
        "200|Radio (COM200)|/dev/pts/4",
        "201|a first (COM201)|/dev/pts/6",
    };
    EXPECT_EQ(got, expected);
    // Every friendly name reads back as its own number.
    for (const auto& p : table) EXPECT_EQ(ComNumberInName(p.friendlyName), p.number);
}

class EnvVar {
  public:
    explicit EnvVar(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) saved_ = v;
    }
    ~EnvVar() {
        if (saved_) {
            setenv(name_, saved_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    void Set(const char* value) {
        if (value) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(PortDirectory, Precedence) {
    EnvVar portDir("PELLION_PORT_DIR");
    EnvVar runtime("XDG_RUNTIME_DIR");
    portDir.Set("/x/ports");
    runtime.Set("/run/user/7");
    EXPECT_EQ(PortDirectory(), "/x/ports");
    portDir.Set("");
    EXPECT_EQ(PortDirectory(), "/run/user/7/pellion/ports");
    portDir.Set(nullptr);
    runtime.Set(nullptr);
    EXPECT_EQ(PortDirectory(), "/tmp/pellion-" + std::to_string(getuid()) + "/ports");
}

TEST(EnumeratePorts, LinksInThePortDirectory) {
    test::TempPortDir dir;
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    namespace fs = std::filesystem;
    const fs::path root = dir.path();

    // A relative target through a second link resolves to the device itself.
    fs::create_directory(root / "sub");
    fs::create_symlink(pty.devicePath(), root / "sub" / "dev-alias");
    fs::create_symlink("sub/dev-alias", root / "Relative Radio (COM203)");
    dir.Link("Test Radio (COM202)", pty.devicePath());
    dir.Link("Gone Radio (COM204)", "/nonexistent/tty");
    dir.Link("No number", pty.devicePath());
    std::ofstream(root / "Plain file (COM205)") << "not a link";

    std::vector<std::string> virtualPorts;
    for (const auto& p : EnumeratePorts()) {
        if (p.number >= 200) {
            virtualPorts.push_back(std::to_string(p.number) + "|" + p.friendlyName + "|" +
                                   p.devicePath);
        }
    }
    const std::vector<std::string> expected = {
        "202|Test Radio (COM202)|" + pty.devicePath(),
        "203|Relative Radio (COM203)|" + pty.devicePath(),
        "204|Gone Radio (COM204)|/nonexistent/tty",
    };
    EXPECT_EQ(virtualPorts, expected);
    EXPECT_EQ(DevicePathForPort(202), pty.devicePath());
    EXPECT_EQ(DevicePathForPort(205), std::nullopt);
}

}  // namespace
}  // namespace pellion
