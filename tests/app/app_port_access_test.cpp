// The program run by a technician who is not root: its own process as an
// unprivileged user, against the simulated radio or a port it may not have.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "app_process.h"
#include "support/sim_process.h"
#include "support/unprivileged.h"
#include "update_files.h"

namespace pellion::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kRunLimit = 60s;  // a generous bound: a run takes about a second

// A work directory the unprivileged user owns, with its port directory and
// runtime directory in it.
struct UserWork {
    UserWork() {
        ::mkdir(ports.c_str(), 0700);
        ::mkdir(runtime.c_str(), 0700);
        for (const std::string& path : {dir.path(), ports, runtime}) GiveToUnprivileged(path);
    }
    TempDir dir;
    std::string ports = dir.path() + "/ports";
    std::string runtime = dir.path() + "/run";
};

// Two radios updated one after the other on the same port: the first run's
// exclusive open must not keep the second one out.
TEST(UnprivilegedUser, UpdatesTwiceInARowOnOnePort) {
    if (!CanDropPrivileges()) GTEST_SKIP() << kNeedsRoot;
    UserWork work;
    const std::string imagePath = work.dir.path() + "/firmware.s3";
    const std::vector<std::uint8_t> image = WriteImage(imagePath, 4 * 1024);
    const std::string flashPath = work.dir.path() + "/flash.bin";
    // The radio runs as the same user, so its pseudo-terminal is that user's.
    SimProcess radio(
        kSetpriv,
        SetprivArguments(PELLION_RADIO_SIM, {"--port-dir", work.ports, "--flash-out", flashPath}),
        work.ports, work.dir.path() + "/radio.stderr");
    ASSERT_TRUE(radio.WaitForLine("ready", 10s));

    for (int run = 1; run <= 2; ++run) {
        AppProcess app(kSetpriv,
                       SetprivArguments(PELLION_APP, {"--console", "--log=1", "/f" + imagePath}),
                       {{"PELLION_PORT_DIR", work.ports}, {"XDG_RUNTIME_DIR", work.runtime}},
                       work.dir.path(), work.dir.path() + "/output" + std::to_string(run) + ".txt");
        const auto exitCode = app.WaitExit(kRunLimit);
        ASSERT_TRUE(exitCode) << "run " << run << " still going:\n" << app.Output();
        EXPECT_EQ(*exitCode, 0) << "run " << run << ":\n" << app.Output();
        EXPECT_NE(app.Output().find("[info] Complete!!"), std::string::npos) << app.Output();
    }
    radio.Signal(SIGTERM);
    ASSERT_TRUE(radio.WaitExit(10s));
    EXPECT_TRUE(FlashHoldsImage(flashPath, image));
}

}  // namespace
}  // namespace pellion::test
