// pellion --list-ports: the list the window would fill, and the program
// printing it as a user runs it.
#include "app/port_listing.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "app/single_instance.h"
#include "app_process.h"
#include "dialog/exit_codes.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"
#include "support/unprivileged.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;

const std::vector<PortInfo> kTable = {
    {1, "ttyS0 [/dev/ttyS0] (COM1)", "/dev/ttyS0"},
    {5, "com0com - serial port emulator (COM5 <-> COM6)", "/dev/tnt0"},
    {33, "TRB-42K USB Serial [/dev/ttyUSB0] (COM33)", "/dev/ttyUSB0"},
    {200, "TRB-42K Simulated Radio (COM200)", "/dev/pts/7"},
    {300, "no marker here", "/dev/pts/9"},
};

// The dialog's rules decide the entries: the other end of a null-modem pair
// is listed only when a device stands behind it (here none does), a name
// without "(COM<n>)" gives none, and USB mode selects the last name holding
// the pattern.
TEST(PortListing, FollowsTheWindowsList) {
    const PortListing listing = BuildPortListing(kTable, "TRB-42K");
    ASSERT_EQ(listing.ports.size(), 4u);
    const std::vector<int> numbers = {1, 5, 33, 200};
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(listing.ports[i].number, numbers[i]) << i;
    EXPECT_EQ(listing.ports[1].name, kTable[1].friendlyName);
    EXPECT_EQ(listing.ports[1].device, "/dev/tnt0");
    EXPECT_EQ(listing.ports[3].device, "/dev/pts/7");
    EXPECT_EQ(listing.usbSelection, 3);
    EXPECT_EQ(listing.serialSelection, 0);

    // With a device behind the pair's other end, both ends are listed.
    std::vector<PortInfo> paired = kTable;
    paired.push_back({6, "com0com - serial port emulator (COM5 <-> COM6)", "/dev/tnt1"});
    const PortListing both = BuildPortListing(paired, "TRB-42K");
    ASSERT_EQ(both.ports.size(), 5u);
    EXPECT_EQ(both.ports[2].number, 6);
    EXPECT_EQ(both.ports[2].device, "/dev/tnt1");

    EXPECT_EQ(BuildPortListing(kTable, "trb-42k").usbSelection, std::nullopt);  // case counts
    EXPECT_TRUE(BuildPortListing({}, "TRB-42K").ports.empty());
}

TEST(PortListing, NamesAreCutAsTheWindowsEntries) {
    const std::string longName = std::string(243, 'n') + " (COM7)";  // 250 characters
    const PortListing listing = BuildPortListing({{7, longName, "/dev/x"}}, "n");
    ASSERT_EQ(listing.ports.size(), 1u);
    // "COM7 : " and the name make an entry of at most 255 characters.
    EXPECT_EQ(listing.ports[0].name, longName.substr(0, 255 - 7));
}

TEST(PortListing, SaysWhatThisRunWouldChoose) {
    const PortListing listing = BuildPortListing(kTable, "TRB-42K");
    struct Case {
        ListingChoice choice;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{true, "TRB-42K", std::nullopt}, "This run: USB mode, connects to COM200 by itself.\n"},
        {{false, "TRB-42K", std::nullopt},
         "This run: serial mode, COM1 preselected (serial mode preselects COM1).\n"},
        {{false, "TRB-42K", 33}, "This run: serial mode, COM33 preselected (--port).\n"},
        {{true, "TRB-42K", 5}, "This run: USB mode, connects to COM5 by itself (--port).\n"},
        {{true, "TRB-42K", 6}, "This run: COM6 (--port) is not in the list.\n"},
        {{true, "TRB-42K", 34}, "This run: COM34 (--port) is not in the list.\n"},
    };
    for (const Case& c : cases) {
        const std::string text = RenderPortListing(listing, c.choice);
        EXPECT_TRUE(text.ends_with(c.line)) << text;
        EXPECT_NE(text.find("USB mode selects COM200, the last port whose name holds "
                            "\"TRB-42K\".\n"),
                  std::string::npos)
            << text;
    }
    const PortListing none = BuildPortListing({kTable[0]}, "XYZ");
    const std::string text = RenderPortListing(none, {true, "XYZ", std::nullopt});
    EXPECT_EQ(text,
              "PORT  NAME                       DEVICE\n"
              "COM1  ttyS0 [/dev/ttyS0] (COM1)  /dev/ttyS0\n"
              "USB mode selects no port: no name holds \"XYZ\".\n"
              "This run: USB mode, no port to connect to: the automatic connection fails.\n");
}

// A device this user may not open is marked after its device, and what would
// let the user in is said once below the ports, however many share it.
TEST(PortListing, MarksPortsThisUserMayNotOpen) {
    PortListing listing = BuildPortListing(kTable, "TRB-42K");
    const DeviceAccess dialout{false, "dialout", "Join the group with: sudo usermod ..."};
    listing.ports[0].access = dialout;
    listing.ports[2].access = dialout;
    listing.ports[3].access = {false, "tty", "Ask the system's administrator ..."};
    const std::string text = RenderPortListing(listing, {true, "TRB-42K", std::nullopt});
    EXPECT_NE(text.find("  /dev/ttyS0  no access (group dialout)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  /dev/tnt0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  /dev/ttyUSB0  no access (group dialout)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  /dev/pts/7  no access (group tty)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("This user may not open the ports marked \"no access\".\n"
                        "Join the group with: sudo usermod ...\n"
                        "Ask the system's administrator ...\n"
                        "USB mode selects COM200"),
              std::string::npos)
        << text;
    // Without such a port, nothing is said of access.
    const std::string open =
        RenderPortListing(BuildPortListing(kTable, "TRB-42K"), {true, "TRB-42K", std::nullopt});
    EXPECT_EQ(open.find("no access"), std::string::npos) << open;
}

// The program judges access from the nodes, as the user who runs it: a
// terminal only the group dialout may open is marked, /dev/null is not.
TEST(PortListing, ProgramMarksWhatAnUnprivilegedUserMayNotOpen) {
    if (!test::CanDropPrivileges()) GTEST_SKIP() << test::kNeedsRoot;
    const group* dialout = ::getgrnam("dialout");
    if (!dialout) GTEST_SKIP() << "no group dialout on this system";
    test::TempDir work;
    const std::string ports = work.path() + "/ports";
    ::mkdir(ports.c_str(), 0755);
    ASSERT_TRUE(test::GiveToUnprivileged(work.path()));
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_EQ(::chown(pty.devicePath().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(pty.devicePath().c_str(), 0660), 0);
    ASSERT_EQ(::symlink(pty.devicePath().c_str(), (ports + "/Bench adapter (COM200)").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", (ports + "/Null adapter (COM201)").c_str()), 0);
    test::AppProcess app(test::kSetpriv, test::SetprivArguments(PELLION_APP, {"--list-ports"}),
                         {{"PELLION_PORT_DIR", ports}, {"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
                         work.path(), work.path() + "/out.txt");
    ASSERT_EQ(app.WaitExit(30s), kExitNormal) << app.Output();
    const std::string output = app.Output();
    EXPECT_NE(output.find("  " + pty.devicePath() + "  no access (group dialout)\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("  /dev/null\n"), std::string::npos) << output;
    const std::string fix =
        "Join the group with: sudo usermod -aG dialout $USER, then log out and in again.\n";
    // This machine's own ports may be marked too, and said before it.
    EXPECT_NE(output.find("This user may not open the ports marked \"no access\".\n"),
              std::string::npos)
        << output;
    const std::size_t said = output.find(fix);
    EXPECT_NE(said, std::string::npos) << output;
    EXPECT_EQ(output.find(fix, said + 1), std::string::npos) << output;
}

// The program itself, with ports linked into a port directory of the test's
// own, no display, and the single-instance lock held by another copy.
TEST(PortListing, ProgramListsWithoutLockOrDisplay) {
    test::TempDir work;
    const std::string ports = work.path() + "/ports";
    const std::string runtime = work.path() + "/run";
    ::mkdir(ports.c_str(), 0700);
    ::mkdir(runtime.c_str(), 0700);
    ASSERT_EQ(::symlink("/dev/null", (ports + "/TRB-42K Simulated Radio (COM200)").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (ports + "/Bench adapter (COM201)").c_str()), 0);
    // A link left by a simulated radio that was killed, and a name that would
    // clear the screen and start a line of its own if printed as it is.
    ASSERT_EQ(::symlink((work.path() + "/gone").c_str(), (ports + "/Gone (COM202)").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", (ports + "/Odd\x1B[2J\nname (COM203)").c_str()), 0);

    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const SingleInstance running;  // as a copy that runs an update would hold it
    ASSERT_FALSE(running.otherCopyRuns());
    ASSERT_TRUE(running.problem().empty()) << running.problem();
    const std::map<std::string, std::string> env = {{"PELLION_PORT_DIR", ports},
                                                    {"XDG_RUNTIME_DIR", runtime},
                                                    {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},
                                                    {"QT_QPA_PLATFORM", ""}};
    // The later setting of the pattern wins, and /s2... would log to a file:
    // listing writes none.
    test::AppProcess app(PELLION_APP,
                         {"--list-ports", "/dTRB", "--driver", "Bench adapter", "--log=2"}, env,
                         work.path(), work.path() + "/out.txt");
    ASSERT_EQ(app.WaitExit(30s), kExitNormal) << app.Output();
    const std::string output = app.Output();
    EXPECT_NE(output.find("COM200  TRB-42K Simulated Radio (COM200)"), std::string::npos) << output;
    EXPECT_NE(output.find("/dev/null\n"), std::string::npos) << output;
    EXPECT_NE(output.find("USB mode selects COM201, the last port whose name holds "
                          "\"Bench adapter\".\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("This run: USB mode, connects to COM201 by itself.\n"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("COM202"), std::string::npos) << output;
    EXPECT_NE(output.find("COM203  Odd\\x1B[2J\\x0Aname (COM203)"), std::string::npos) << output;
    EXPECT_EQ(output.find('\x1B'), std::string::npos) << output;
    for (const auto& entry : std::filesystem::directory_iterator(work.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("Pellion")) << entry.path();
}

// Without a runtime directory ports fall back to /tmp/pellion-<uid>/ports,
// where another user may have made the folder first and linked a device of
// theirs as the radio. The program, run as nobody, lists that folder only
// when it is nobody's alone. Root plants the folder for each case.
TEST(PortListing, FallbackFolderIsListedOnlyWhenItIsTheUsersAlone) {
    if (!test::CanDropPrivileges()) GTEST_SKIP() << test::kNeedsRoot;
    namespace fs = std::filesystem;
    const fs::path parent = "/tmp/pellion-" + std::to_string(test::kUnprivilegedUid);
    const fs::path ports = parent / "ports";
    std::error_code error;
    const bool parentMade = fs::create_directory(parent, error);
    struct stat info {};
    if (::lstat(parent.c_str(), &info) != 0 ||
        (!parentMade && info.st_uid != test::kUnprivilegedUid))
        GTEST_SKIP() << parent << " belongs to someone else here";
    if (!parentMade && fs::exists(fs::symlink_status(ports)))
        GTEST_SKIP() << ports << " is in use by another test";
    ASSERT_EQ(::chown(parent.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
    fs::permissions(parent, fs::perms::owner_all);

    struct Case {
        const char* name;
        uid_t owner;
        fs::perms mode;
        std::string warning;  // empty: listed
    };
    const std::vector<Case> cases = {
        {"made by another user", 0,
         fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
         "pellion: warning: the port folder " + ports.string() + " is ignored: " + ports.string() +
             " belongs to user 0, not to user 65534\n"},
        {"writable by others", test::kUnprivilegedUid, fs::perms::all,
         "pellion: warning: the port folder " + ports.string() + " is ignored: " + ports.string() +
             " may be written to by others (mode 0777)\n"},
        {"the user's own", test::kUnprivilegedUid, fs::perms::owner_all, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ports);
        fs::create_directory(ports);
        ASSERT_EQ(::symlink("/dev/null", (ports / "Planted TRB-42K (COM201)").c_str()), 0);
        ASSERT_EQ(::lchown((ports / "Planted TRB-42K (COM201)").c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chown(ports.c_str(), c.owner, c.owner), 0);
        fs::permissions(ports, c.mode);

        test::TempDir work;
        fs::permissions(work.path(), fs::perms::all);
        test::AppProcess app(test::kSetpriv, test::SetprivArguments(PELLION_APP, {"--list-ports"}),
                             {{"PELLION_PORT_DIR", ""}, {"XDG_RUNTIME_DIR", ""}}, work.path(),
                             work.path() + "/out.txt");
        ASSERT_TRUE(app.WaitExit(30s).has_value());
        const std::string output = app.Output();
        if (c.warning.empty()) {
            EXPECT_NE(output.find("COM201  Planted TRB-42K (COM201)"), std::string::npos) << output;
            EXPECT_EQ(output.find("warning"), std::string::npos) << output;
        } else {
            EXPECT_EQ(output.find("COM201"), std::string::npos) << output;
            EXPECT_NE(output.find(c.warning), std::string::npos) << output;
        }
    }
    fs::remove_all(parentMade ? parent : ports);
}

// With no port at all the answer is exit code 2, said on standard error.
// (The program's own run cannot show it: this machine's hardware ports cannot
// be hidden from it.)
TEST(PortListing, NoPortEndsWithTwo) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    EXPECT_EQ(PrintPortListing({}, std::nullopt, out, err), kExitConnectionFailed);
    EXPECT_EQ(PrintPortListing({{300, "no marker", "/dev/x"}}, std::nullopt, out, err),
              kExitConnectionFailed);
    EXPECT_EQ(std::ftell(out), 0L);
    std::rewind(err);
    char text[128] = {};
    EXPECT_STREQ(std::fgets(text, sizeof text, err), "pellion: no serial port found\n");
    std::fclose(out);
    std::fclose(err);
}

}  // namespace
}  // namespace pellion
