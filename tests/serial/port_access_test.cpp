// What a technician who is not root meets when opening a port: run as an
// unprivileged user, since root passes every check these cases are about.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
            std::string reason;
            const bool expectOpen = c.first.stopBits != kRefused.stopBits;
            const auto first = port.Open(pty.devicePath(), c.first, reason);
            if ((first == LinePort::OpenResult::Opened) != expectOpen)
                return "first open: " + reason;
            if (c.receive) port.StartReceive({});
            port.Close();
            for (int again = 1; again <= 2; ++again) {
                if (port.Open(pty.devicePath(), kGood, reason) != LinePort::OpenResult::Opened)
                    return "open " + std::to_string(again + 1) + ": " + reason;
                port.Close();
            }
            return {};
        });
        ASSERT_TRUE(said) << c.how << ": the unprivileged child failed";
        EXPECT_EQ(*said, "") << c.how;
    }
}

}  // namespace
}  // namespace pellion
