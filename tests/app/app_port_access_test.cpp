// The program run by a technician who is not root: its own process as an
// unprivileged user, against the simulated radio or a port it may not have.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_process.h"
#include "serial/posix_line_port.h"
#include "support/pty_pair.h"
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

enum class Device {
    GroupOnly,    // a terminal only the group dialout may open
    Held,         // a terminal another process holds
    Missing,      // a link to nothing
    NullDevice,   // /dev/null: opens, but is no terminal
    RegularFile,  // the same for a file
};

struct OpenFailureCase {
    const char* name;
    Device device;
    bool usbMode;
    int exitCode;
    // Each must appear in the output (the console's lines and the log on
    // standard error); {device} stands for the device, {pid} for the holder.
    std::vector<std::string> lines;
    std::vector<std::string> absent;  // none of these may
};

void PrintTo(const OpenFailureCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Filled(std::string text, const std::string& device, const std::string& pid) {
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{device}", device},
                                      std::pair<std::string, std::string>{"{pid}", pid}}) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, mark.size(), value);
    }
    return text;
}

class OpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

// Each way a port can refuse the user, as the console and the log say it: the
// box's first line as it always was, then why, and what to do where the user
// can do something. Run as the unprivileged user where the test can drop to
// it (a permission case needs that: root opens every node).
TEST_P(OpenFailure, SaysWhyAndWhatToDo) {
    const OpenFailureCase& c = GetParam();
    const bool drop = CanDropPrivileges();
    if (c.device == Device::GroupOnly && !drop) GTEST_SKIP() << kNeedsRoot;
    UserWork work;
    const std::string imagePath = work.dir.path() + "/firmware.s3";
    WriteImage(imagePath, 1024);

    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    PosixLinePort holder;
    std::string device = pty.devicePath();
    switch (c.device) {
        case Device::GroupOnly: {
            const group* dialout = ::getgrnam("dialout");
            if (!dialout) GTEST_SKIP() << "no group dialout on this system";
            ASSERT_EQ(::chown(device.c_str(), 0, dialout->gr_gid), 0);
            ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
            break;
        }
        case Device::Held:
            ASSERT_TRUE(!drop || GiveToUnprivileged(device));
            ASSERT_FALSE(holder.Open(device, LineSettings{}));
            break;
        case Device::Missing:
            device = work.dir.path() + "/no-such-device";
            break;
        case Device::NullDevice:
            device = "/dev/null";
            break;
        case Device::RegularFile:
            device = work.dir.path() + "/plain-file";
            std::ofstream(device) << "not a port";
            ASSERT_TRUE(!drop || GiveToUnprivileged(device));
            break;
    }
    ASSERT_EQ(::symlink(device.c_str(), (work.ports + "/TRB-42K Test Port (COM200)").c_str()), 0);

    std::vector<std::string> args = {"--console", "--log=1", "/f" + imagePath};
    if (!c.usbMode) args.insert(args.end(), {"/s0", "--port=200"});
    const std::map<std::string, std::string> env = {{"PELLION_PORT_DIR", work.ports},
                                                    {"XDG_RUNTIME_DIR", work.runtime}};
    const std::string outputPath = work.dir.path() + "/output.txt";
    std::unique_ptr<AppProcess> app =
        drop ? std::make_unique<AppProcess>(kSetpriv, SetprivArguments(PELLION_APP, args), env,
                                            work.dir.path(), outputPath)
             : std::make_unique<AppProcess>(PELLION_APP, args, env, work.dir.path(), outputPath);
    const auto exitCode = app->WaitExit(kRunLimit);
    const std::string output = app->Output();
    ASSERT_TRUE(exitCode) << "still running:\n" << output;
    EXPECT_EQ(*exitCode, c.exitCode) << output;
    const std::string pid = std::to_string(::getpid());
    for (const std::string& line : c.lines) {
        const std::string text = Filled(line, device, pid);
        EXPECT_NE(output.find(text), std::string::npos) << "missing \"" << text << "\" in:\n"
                                                        << output;
    }
    for (const std::string& line : c.absent)
        EXPECT_EQ(output.find(line), std::string::npos) << "\"" << line << "\" in:\n" << output;
}

const std::string kPermission =
    "COM200 ({device}): permission denied: the device belongs to the group \"dialout\", and "
    "this user is not in it";
const std::string kJoin =
    "Join the group with: sudo usermod -aG dialout $USER, then log out and in again.";
const std::string kInUse = "COM200 ({device}): in use by another program (process {pid}, ";
const std::string kNotATerminal =
    "COM200 ({device}): not a terminal: its line state cannot be read";
const std::string kCheckCable = "Check connection, and retry update.";

const std::vector<OpenFailureCase> kOpenFailureCases = {
    {"PermissionDenied",
     Device::GroupOnly,
     false,
     1,
     {"[box] Com port open error.\n", kPermission, kJoin, "[note] " + kPermission + ". " + kJoin,
      "COM200 open failed: {device}: permission denied: the device belongs to the group "
      "\"dialout\"",
      "Com port Open failed."},
     {}},
    {"PermissionDeniedUsbMode",
     Device::GroupOnly,
     true,
     2,
     {"[box] Com port open error.\n", "[error] Connection Error.\n", kPermission, kJoin,
      "[exit] 2"},
     {kCheckCable}},
    {"InUse",
     Device::Held,
     false,
     1,
     {"[box] Com port open error.\n", kInUse,
      "Close that program, then try again; for ModemManager or brltty, see \"Serial port access\" "
      "in man pellion.",
      "COM200 open failed: {device}: in use by another program (process {pid}, ",
      "Com port Open failed."},
     {}},
    {"InUseUsbMode",
     Device::Held,
     true,
     2,
     {"[error] Connection Error.\n", kInUse, "[exit] 2"},
     {kCheckCable}},
    // A link to nothing is no port: it is not listed, so it is never opened.
    {"Missing",
     Device::Missing,
     false,
     1,
     {"[error] COM200 is not in the port list"},
     {"Com port open error."}},
    // Nothing the user can set right: the box keeps its own advice.
    {"MissingUsbMode",
     Device::Missing,
     true,
     2,
     {"[error] Connection Error. Check connection, and retry update."},
     {}},
    {"NullDevice",
     Device::NullDevice,
     false,
     1,
     {"[box] GetCommState Failed", "[box] Com port open error.\n", kNotATerminal,
      "COM200 open failed: {device}: not a terminal"},
     {}},
    {"RegularFile",
     Device::RegularFile,
     false,
     1,
     {"[box] GetCommState Failed", "[box] Com port open error.\n", kNotATerminal},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Console, OpenFailure, ::testing::ValuesIn(kOpenFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pellion::test
