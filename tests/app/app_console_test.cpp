// The program on the console, end to end: the built executable against the
// simulated radio on a pseudo-terminal, as a script would run it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "app_process.h"
#include "support/sim_process.h"
#include "update_files.h"

namespace pellion::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kRunLimit = 60s;  // a generous bound: a run takes about a second

struct ConsoleCase {
    const char* name;
    bool withRadio;
    // "{half-written}" stands for a state file of a radio left erased by an
    // update cut short.
    std::vector<std::string> radioArgs;
    std::vector<std::string> args;  // "{image}" stands for the S-record file
    int exitCode;
    std::vector<std::string> lines;  // each must appear in the output
    bool flashHoldsImage;
};

// The case's name, not its bytes, in test listings and failure messages.
void PrintTo(const ConsoleCase& c, std::ostream* os) {
    *os << c.name;
}

class ConsoleRun : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleRun, EndsWithItsExitCode) {
    const ConsoleCase& c = GetParam();
    TempDir work;
    const std::string ports = work.path() + "/ports";
    const std::string runtime = work.path() + "/run";
    ::mkdir(ports.c_str(), 0700);
    ::mkdir(runtime.c_str(), 0700);
    const std::string imagePath = work.path() + "/firmware.s3";
    const std::vector<std::uint8_t> image = WriteImage(imagePath, 8 * 1024);
    // An S-record file for a radio of 16-bit addresses: nothing in it for this one.
    const std::string shortRecordsPath = work.path() + "/other-radio.s19";
    std::ofstream(shortRecordsPath) << "S1130000285F245F2212226A000424290008237C2A\nS9030000FC\n";

    std::unique_ptr<SimProcess> radio;
    const std::string flashPath = work.path() + "/flash.bin";
    if (c.withRadio) {
        std::vector<std::string> radioArgs = {"--port-dir", ports, "--flash-out", flashPath,
                                              "--flash-range"};
        for (std::string arg : c.radioArgs) {
            if (arg == "{half-written}") {
                arg = work.path() + "/radio.state";
                std::ofstream(arg, std::ios::binary)
                    << "pellion-radio-sim state 1\nhalf-written 1\nprogrammed none\n";
            }
            radioArgs.push_back(arg);
        }
        radio = std::make_unique<SimProcess>(PELLION_RADIO_SIM, radioArgs, ports,
                                             work.path() + "/radio.stderr");
        ASSERT_TRUE(radio->WaitForLine("ready", 10s));
    }

    std::vector<std::string> args;
    for (std::string arg : c.args) {
        if (const auto at = arg.find("{image}"); at != std::string::npos)
            arg.replace(at, 7, imagePath);
        if (const auto at = arg.find("{s19}"); at != std::string::npos)
            arg.replace(at, 5, shortRecordsPath);
        args.push_back(arg);
    }
    AppProcess app(PELLION_APP, args, {{"PELLION_PORT_DIR", ports}, {"XDG_RUNTIME_DIR", runtime}},
                   work.path(), work.path() + "/output.txt");
    const auto exitCode = app.WaitExit(kRunLimit);
    const std::string output = app.Output();
    ASSERT_TRUE(exitCode) << "still running after " << kRunLimit.count() << " s:\n" << output;
    EXPECT_EQ(*exitCode, c.exitCode) << output;
    for (const std::string& line : c.lines)
        EXPECT_NE(output.find(line), std::string::npos) << "missing \"" << line << "\" in:\n"
                                                        << output;

    if (c.flashHoldsImage) {
        radio->Signal(SIGTERM);
        ASSERT_TRUE(radio->WaitExit(10s));
        EXPECT_TRUE(FlashHoldsImage(flashPath, image));
    }
}

// Every outcome's exit code as a script sees it, among the runs: written
// (UsbModeUpdate: 0), up to date (LatestVersionStops: 3), a version it does
// not update (UnsupportedVersionStops), a refused chunk (FailedWrite), no
// image (NoImage), a refused file (MissingImageFile: 1), no port (NoPort) and
// invalid line settings (2).
const std::vector<ConsoleCase> kConsoleCases = {
    {"UsbModeUpdate",
     true,
     {},
     {"--console", "/f{image}"},
     0,
     {"[port] * COM200 : TRB-42K Simulated Radio (COM200)",
      "[note] USB port COM200 : TRB-42K Simulated Radio (COM200), chosen because its name holds "
      "\"TRB-42K\".",
      "[version] Current Version : 3.00.03", "[action] Start", "[status] Now updating...",
      "[progress] 100%  8.1 KiB of 8.1 KiB", "[info] Complete!!", "[exit] 0"},
     true},
    {"SerialModeUpdateOnChosenPort",
     true,
     {},
     {"--console", "/s0", "--port=COM200", "/f{image}"},
     0,
     {"[port] * COM200  TRB-42K Simulated Radio (COM200)", "[action] Version on COM200",
      "[info] Complete!!"},
     true},
    // The long options in place of the '/' pieces; the image's file name
    // follows as an argument of its own.
    {"LongOptionsUpdate",
     true,
     {},
     {"--console", "--port", "200", "--log=0", "--firmware", "{image}", "/s0"},
     0,
     {"[action] Version on COM200", "[info] Complete!!"},
     true},
    {"FailedWrite",
     true,
     {"--cmder", "CFLWR:3"},
     {"--console", "/f{image}"},
     1,
     {"[status] Command Canceled. (#CFLWR",
      "[note] Update failed: the radio must be written again before use.",
      "[failed] the firmware write did not finish", "[exit] 1"},
     false},
    // Nothing to write: said at once, before the radio is asked anything,
    // with the option that gives one.
    {"NoImage",
     true,
     {},
     {"--console"},
     1,
     {"[note] No firmware image to write. Start the program with --firmware=FILE (or /f<file>) "
      "to write an S-record file.\n",
      "[exit] 1"},
     false},
    // Nothing to do is not a failure: its own exit code.
    {"LatestVersionStops",
     true,
     {"--version-text", "3.01.00"},
     {"--console", "/f{image}"},
     3,
     {"[error] This radio has the latest basic program installed.", "No need to update.",
      "[exit] 3"},
     false},
    // A version this program does not update is a failure: the radio keeps
    // a firmware the program cannot replace.
    {"UnsupportedVersionStops",
     true,
     {"--version-text", "2.00.00"},
     {"--console", "/f{image}"},
     1,
     {"[error] This program does not support the current version.", "[exit] 1"},
     false},
    // A file that gives no image is said with its name and why, in the box
    // and in place of the bare "No firmware image to write.".
    {"MissingImageFile",
     true,
     {},
     {"--console", "/f/nonexistent/firmware.s3"},
     1,
     {"Mot file open error", "/nonexistent/firmware.s3: No such file or directory",
      "[note] No firmware image to write. /nonexistent/firmware.s3: No such file or directory.",
      "[exit] 1"},
     false},
    {"ImageFileForAnotherRadio",
     true,
     {},
     {"--console", "/f{s19}"},
     1,
     {"other-radio.s19 holds S1/S2 records only: this radio needs S3 records (32-bit "
      "addresses). No firmware image was loaded.",
      "[note] No firmware image to write. ",
      "other-radio.s19 holds S1/S2 records only: this radio needs S3 records (32-bit "
      "addresses).\n",
      "[exit] 1"},
     false},
    {"PortNotInList",
     true,
     {},
     {"--console", "--port=201"},
     1,
     {"[error] COM201 is not in the port list"},
     false},
    // Without the radio USB mode finds no port with the driver's name (or no
    // port at all): the automatic connection fails.
    {"NoPort",
     false,
     {},
     {"--console", "/f{image}"},
     2,
     {"[error] Connection Error. Check connection, and retry update.", "[exit] 2"},
     false},
    // A radio whose version cannot be read is not up to date: it is not
    // written, and the way to write it is named; --recover writes it. A
    // readable version meets the gate as ever.
    {"UnreadableVersionStops",
     true,
     {"--state", "{half-written}", "--half-written-version", "dashes"},
     {"--console", "/f{image}"},
     1,
     {"[error] The radio's version could not be read: it answered \"------\".",
      "A radio whose update was cut short answers like this.",
      "To write it anyway, run the update again with --recover.", "[exit] 1"},
     false},
    {"UnreadableVersionWithRecover",
     true,
     {"--state", "{half-written}", "--half-written-version", "garbage"},
     {"--console", "--recover", "/f{image}"},
     0,
     {"[note] The radio's version could not be read: it answered "
      "\"\\xA5\\xFF\\x80\\xC3\\xFE\". It is written anyway (--recover).",
      "[info] Complete!!", "[exit] 0"},
     true},
    {"ReadableVersionWithRecoverMeetsTheGate",
     true,
     {"--version-text", "3.01.00"},
     {"--console", "--recover", "/f{image}"},
     3,
     {"[note] This program updates radios with version 3.00.00 to 3.00.05; this radio has "
      "3.01.00.",
      "[error] This radio has the latest basic program installed.", "[exit] 3"},
     false},
    // Without a model code the ID confirm proves nothing: refused before a
    // port is opened.
    {"RecoverWithoutAModelCode",
     true,
     {},
     {"--console", "--recover", "--model-code=&", "/f{image}"},
     1,
     {"[error] --recover needs a model code, and this copy carries none: give it with "
      "--model-code=<code> (or /e<code>)."},
     false},
    {"StationRecoverWithoutAModelCode",
     true,
     {},
     {"--station", "--recover", "/e&", "/f{image}"},
     1,
     {"pellion: --recover needs a model code"},
     false},
    // A radio whose port name does not hold the pattern: the reason, the
    // ports there are, and how to choose one.
    {"NoPortWithTheDriversName",
     true,
     {},
     {"--console", "--driver=No Such Driver", "/f{image}"},
     2,
     {"[error] Connection Error. Check connection, and retry update.",
      "USB mode selects no port: no name holds \"No Such Driver\". The ports found:",
      "COM200 : TRB-42K Simulated Radio (COM200)", "Choose the radio's port with --port=<number>.",
      "[exit] 2"},
     false},
    {"InvalidLineSettings", true, {}, {"--console", "/u115200:9:N:1:D"}, 2, {"[error] "}, false},
    {"InvalidLineSettingsLongOption",
     true,
     {},
     {"--console", "--line", "115200:9:N:1:D"},
     2,
     {"[error] Com Bit size Setting Error."},
     false},
};

INSTANTIATE_TEST_SUITE_P(Console, ConsoleRun, ::testing::ValuesIn(kConsoleCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pellion::test
