// What a technician who is not root meets when opening a port: run as an
// unprivileged user, since root passes every check these cases are about.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/port_access_text.h"
#include "serial/port_open_failure.h"
#include "serial/posix_line_port.h"
#include "support/pty_pair.h"
#include "support/unprivileged.h"

namespace pellion {
namespace {

using test::PtyPair;

constexpr LineSettings kGood{0, 115200, 8, 0, 0};
constexpr LineSettings kRefused{0, 115200, 8, 0, 1};  // one and a half stop bits: no termios form

// The exclusive open must not outlive the port's close, however the open
// ended: else the same user's next open, the next run of an update on the
// same simulated radio, a station's retry, all find the port "in use".
TEST(ExclusiveOpen, SamePortOpensAgainForAnUnprivilegedUser) {
    if (!test::CanDropPrivileges()) GTEST_SKIP() << test::kNeedsRoot;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(test::GiveToUnprivileged(pty.devicePath()));

    struct Case {
        const char* how;  // how the first open ends
        LineSettings first;
        bool receive;
    };
    const std::vector<Case> cases = {
        {"closed", kGood, false},
        {"closed while receiving", kGood, true},
        {"refused settings", kRefused, false},
    };
    for (const Case& c : cases) {
        const auto said = test::RunUnprivileged([&]() -> std::string {
            PosixLinePort port;
            const bool expectOpen = c.first.stopBits != kRefused.stopBits;
            const auto first = port.Open(pty.devicePath(), c.first);
            if (!first != expectOpen) return "first open: " + (first ? first->text : "opened");
            if (c.receive) port.StartReceive({});
            port.Close();
            for (int again = 1; again <= 2; ++again) {
                if (const auto failure = port.Open(pty.devicePath(), kGood))
                    return "open " + std::to_string(again + 1) + ": " + failure->text;
                port.Close();
            }
            return {};
        });
        ASSERT_TRUE(said) << c.how << ": the unprivileged child failed";
        EXPECT_EQ(*said, "") << c.how;
    }
}

// What a user who may not open a device is told, by what the node and the
// group database say: join the group, only log in again, or ask.
TEST(PortAccessText, PermissionDeniedSaysTheGroupAndWhatToDo) {
    struct Case {
        const char* what;
        NodeOwnership node;
        std::string reason;
        std::string advice;
    };
    const std::string dialout = "permission denied: the device belongs to the group \"dialout\"";
    const std::string ask = "Ask the system's administrator for access to the device.";
    const std::vector<Case> cases = {
        {"not in the group",
         {"root", "dialout", true, false, false, false},
         dialout + ", and this user is not in it",
         "Join the group with: sudo usermod -aG dialout $USER, then log out and in again."},
        {"joined since the login began",
         {"root", "dialout", true, false, false, true},
         dialout + ", which this user joined after logging in",
         "Log out and in again, so that the group takes effect."},
        {"group may not write",
         {"root", "tty", false, false, false, false},
         "permission denied: the device belongs to the group \"tty\" and the user \"root\", and "
         "neither lets this user in",
         ask},
        {"root's group",
         {"root", "root", true, true, false, false},
         "permission denied: the device belongs to the group \"root\" and the user \"root\", "
         "and neither lets this user in",
         ask},
        {"in the group, still refused",
         {"root", "dialout", true, false, true, true},
         dialout + " and the user \"root\", and neither lets this user in",
         ask},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PermissionDeniedReason(c.node), c.reason) << c.what;
        EXPECT_EQ(PermissionAdvice(c.node), c.advice) << c.what;
    }
}

TEST(PortAccessText, InUseNamesTheHolderWhereKnown) {
    EXPECT_EQ(InUseReason(std::nullopt), "in use by another program");
    EXPECT_EQ(InUseReason(PortHolder{812, "ModemManager"}),
              "in use by another program (process 812, ModemManager)");
    EXPECT_EQ(InUseReason(PortHolder{813, ""}), "in use by another program (process 813)");
}

// /proc/locks as the kernel writes it: the file is the filesystem's device
// (major and minor in hex) and the inode; a "->" line waits for the lock.
TEST(PortAccessText, LockHolderIsReadFromProcLocks) {
    const std::string locks =
        "1: POSIX  ADVISORY  WRITE 501 08:01:1234 0 EOF\n"
        "2: FLOCK  ADVISORY  WRITE 777 00:1a:5 0 EOF\n"
        "2: -> FLOCK  ADVISORY  WRITE 778 00:1a:6 0 EOF\n"
        "3: OFDLCK ADVISORY  READ  -1 00:1a:7 0 EOF\n"
        "4: FLOCK  ADVISORY  WRITE 900 00:1a:8 0 EOF\n"
        "5: FLOCK  ADVISORY  WRITE 901 00:1a:8 0 EOF\n"
        "garbage\n"
        "6: FLOCK  ADVISORY  WRITE 12x 00:1a:9 0 EOF";
    struct Case {
        unsigned major;
        unsigned minor;
        unsigned long long inode;
        long self;
        std::optional<long> holder;
    };
    const std::vector<Case> cases = {
        {8, 1, 1234, 1, 501},          {0, 0x1a, 5, 1, 777},
        {0, 0x1a, 6, 1, std::nullopt},  // only a waiter
        {0, 0x1a, 7, 1, std::nullopt},  // an open file description's lock: no process
        {0, 0x1a, 8, 900, 901},         // this process is not its own holder
        {0, 0x1a, 9, 1, std::nullopt},  // not a number
        {0, 0x1b, 5, 1, std::nullopt},  // another filesystem
        {8, 1, 123, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LockHolder(locks, c.major, c.minor, c.inode, c.self), c.holder)
            << c.major << ":" << c.minor << ":" << c.inode;
    }
    EXPECT_EQ(LockHolder("", 0, 0x1a, 5, 1), std::nullopt);
}

TEST(PortAccessText, OnOneLineJoinsTheLines) {
    EXPECT_EQ(OnOneLine("COM33 (/dev/ttyUSB0): permission denied\nJoin it.\nThen go.\n"),
              "COM33 (/dev/ttyUSB0): permission denied. Join it. Then go.");
    EXPECT_EQ(OnOneLine("one"), "one");
    EXPECT_EQ(OnOneLine(""), "");
}

}  // namespace
}  // namespace pellion
