/*
 * Checks how a port number is read from a name, how device nodes and named links merge into one
 * table sorted by number, and how real links are enumerated. It also covers where the port
 * directory lies and when its fallback folder is accepted. The first tests work on plain values;
 * the later ones build folders and links under temporary directories. The two fallback folder
 * tests change owners or switch user, so they are skipped where privileges cannot be dropped.
 */
#include "serial/port_table.h"
#include "serial/port_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "serial/port_naming.h"
#include "support/pty_pair.h"
#include "support/unprivileged.h"

namespace pellion {
namespace {

// The number follows an upper-case "(COM" and ends at the first non-digit or after three digits,
// so no closing bracket is needed: (COM12x) gives 12 and (COM1234) gives 123. The first match
// wins, leading zeros are ignored, and zero is no port.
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

// ttyS numbers are the index plus one, so ttyS3 is 4; ttyUSB0 becomes 33 and ttyACM1 becomes 66.
// Nodes of other kinds take 97, 98 and 99 in turn, and ttyUSBx falls among them. An empty
// description reads "Serial Port". Hardware keeps COM1 against the link claiming it, and of the
// two links claiming 201 the one passed second wins, so position in the list does not decide.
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

// Puts the variable back when the test ends, even after a failed ASSERT, so that later tests see
// the environment they started with. Only the name's pointer is kept, so it must outlive the
// object, as a string literal does.
class EnvVar {
  public:
    explicit EnvVar(const char* name) : name_(name) {
        // Copied into a string because a later setenv may invalidate the pointer from getenv. A
        // variable that was not set leaves saved_ empty, which differs from one set to "".
        if (const char* v = std::getenv(name)) saved_ = v;
    }
    ~EnvVar() {
        if (saved_) {
            setenv(name_, saved_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // Null removes the variable while "" sets it to an empty value; the precedence test needs
    // both.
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
    // An empty value counts as not set, so the lookup moves on to the runtime directory.
    portDir.Set("");
    EXPECT_EQ(PortDirectory(), "/run/user/7/pellion/ports");
    portDir.Set(nullptr);
    runtime.Set(nullptr);
    // With neither variable usable, the user id in the path gives each user a separate folder.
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
    // The link's text is relative to the folder holding the link, not to the working directory. It
    // leads to the alias and from there to the device. COM202 points at the same device, and both
    // are listed: sharing a device does not make two ports duplicates.
    fs::create_symlink("sub/dev-alias", root / "Relative Radio (COM203)");
    dir.Link("Test Radio (COM202)", pty.devicePath());
    dir.Link("Gone Radio (COM204)", "/nonexistent/tty");
    dir.Link("No number", pty.devicePath());
    // The temporary stream closes at the end of this statement, so the file is complete before
    // enumeration. Its name carries a valid number, so only its not being a link keeps it out.
    std::ofstream(root / "Plain file (COM205)") << "not a link";

    std::vector<std::string> virtualPorts;
    for (const auto& p : EnumeratePorts()) {
        // The machine's own ports may be listed too and differ from one machine to the next; the
        // links made here are all numbered above 200.
        if (p.number >= 200) {
            virtualPorts.push_back(std::to_string(p.number) + "|" + p.friendlyName + "|" +
                                   p.devicePath);
        }
    }
    const std::vector<std::string> expected = {
        "202|Test Radio (COM202)|" + pty.devicePath(),
        "203|Relative Radio (COM203)|" + pty.devicePath(),
    };
    EXPECT_EQ(virtualPorts, expected);
    EXPECT_EQ(DevicePathForPort(202), pty.devicePath());
    EXPECT_EQ(DevicePathForPort(204), std::nullopt) << "a link whose device is gone is no port";
    EXPECT_EQ(DevicePathForPort(205), std::nullopt);
}

// The folder under /tmp that ports fall back to, as another user may have
// made it or part of it first. Root plants; the folder is judged for nobody.
TEST(PortDirectory, FallbackFolderIsTrustedOnlyWhenItIsTheUsersAlone) {
    if (!test::CanDropPrivileges()) GTEST_SKIP() << test::kNeedsRoot;
    namespace fs = std::filesystem;
    // The owner's id is used for the group as well when the folder is set up.
    struct Folder {
        uid_t owner;
        fs::perms mode;
    };
    constexpr auto kOwn = fs::perms::owner_all;
    constexpr auto kReadable = fs::perms::owner_all | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec;
    struct Case {
        std::string name;
        Folder parent, ports;
        bool portsIsLink;
        std::string problem;  // "" for trusted; else its end, after the folder's path
    };
    const uid_t nobody = test::kUnprivilegedUid;
    // Reading by others is accepted, writing by group or others is not. The parent is judged as
    // well as ports: in the third row ports is in order, yet the message names the parent. Modes
    // are printed in octal, so owner_all with group_all reads 0770.
    const std::vector<Case> cases = {
        {"the user's own", {nobody, kOwn}, {nobody, kOwn}, false, ""},
        {"readable by others", {nobody, kReadable}, {nobody, kReadable}, false, ""},
        {"made by another user",
         {0, kReadable},
         {nobody, kOwn},
         false,
         "pellion-65534 belongs to user 0, not to user 65534"},
        {"ports made by another user",
         {nobody, kOwn},
         {0, kReadable},
         false,
         "ports belongs to user 0, not to user 65534"},
        {"others may write to it",
         {nobody, kOwn},
         {nobody, fs::perms::all},
         false,
         "ports may be written to by others (mode 0777)"},
        {"the group may write to its parent",
         {nobody, kOwn | fs::perms::group_all},
         {nobody, kOwn},
         false,
         "pellion-65534 may be written to by others (mode 0770)"},
        {"a link to the user's folder",
         {nobody, kOwn},
         {nobody, kOwn},
         true,
         "ports is a symbolic link"},
    };
    for (const Case& c : cases) {
        test::TempPortDir root;
        const std::string ports = FallbackPortDirectory(root.path(), nobody);
        const fs::path parent = fs::path(ports).parent_path();
        fs::create_directories(parent);
        // In the link case the real folder has the right owner and mode, so the link itself is the
        // only thing left to object to.
        const fs::path real = c.portsIsLink ? parent / "elsewhere" : fs::path(ports);
        fs::create_directory(real);
        if (c.portsIsLink) fs::create_directory_symlink(real, ports);
        // Modes are set explicitly because those of newly created folders depend on the umask.
        for (const auto& [path, folder] : {std::pair{parent, c.parent}, std::pair{real, c.ports}}) {
            ASSERT_EQ(::chown(path.c_str(), folder.owner, folder.owner), 0);
            fs::permissions(path, folder.mode);
        }
        const std::string problem = PortFolderProblem(ports, nobody);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "") << c.name;
        } else {
            // Only the end is compared, since the message begins with a path under the temporary
            // root.
            EXPECT_TRUE(problem.ends_with(c.problem)) << c.name << ": " << problem;
        }
    }
}

// The simulated radio makes the fallback folder itself when it is missing:
// for its user alone, and trusted afterwards.
TEST(PortDirectory, MissingFallbackFolderIsMadeForTheUserAlone) {
    if (!test::CanDropPrivileges()) GTEST_SKIP() << test::kNeedsRoot;
    namespace fs = std::filesystem;
    test::TempPortDir root;
    // The unprivileged child creates the folders itself, so it needs write access to this root.
    fs::permissions(root.path(), fs::perms::all | fs::perms::sticky_bit);  // as /tmp is
    const std::string ports = FallbackPortDirectory(root.path(), test::kUnprivilegedUid);
    // The error text is appended on success too, so the result equals "made" only if no error was
    // reported. A child that failed to run gives no value and fails the comparison as well.
    const auto made = test::RunUnprivileged([&ports] {
        std::string error;
        const bool ok = MakeFallbackPortDirectory(ports, test::kUnprivilegedUid, error);
        return std::string(ok ? "made" : "refused: ") + error;
    });
    EXPECT_EQ(made, "made");
    for (const fs::path& folder : {fs::path(ports).parent_path(), fs::path(ports)}) {
        struct stat info {};
        // lstat does not follow links, so a symbolic link in place of a folder would show its own
        // mode and fail below.
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_uid, test::kUnprivilegedUid) << folder;
        // The mask also covers the setuid, setgid and sticky bits, which must be clear.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    }
    // Made by root instead, it is refused, and nothing is linked into it.
    fs::remove_all(fs::path(ports).parent_path());
    // This process is root, so both folders now belong to user 0. The call below also runs as
    // root, yet it must judge the folder for the user id it is given, not for the caller.
    fs::create_directories(ports);
    std::string error;
    EXPECT_FALSE(MakeFallbackPortDirectory(ports, test::kUnprivilegedUid, error));
    EXPECT_TRUE(error.ends_with("belongs to user 0, not to user 65534")) << error;
}

}  // namespace
}  // namespace pellion
