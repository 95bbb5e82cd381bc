// The Windows zip as a technician gets it: unpacked into drive C: of a fresh
// Wine prefix of its own (not the harness's, where the build's programs and
// earlier tests have left their traces), and its programs run from that
// folder: --version, --info, pellion-pack --help, and a whole console update
// against the Linux build's simulated radio on the prefix's own COM port.
// Built for the build machine, like the whole-update tests.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_process.h"
#include "app/update_files.h"
#include "support/sim_process.h"
#include "windows/wine_radio.h"

namespace pellion::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kRunLimit = 120s;  // an update of the small image takes a few seconds
constexpr auto kToolLimit = 60s;
constexpr auto kRadioLimit = 10s;

const std::string kPortNumber = std::to_string(PELLION_WINE_PACKAGE_PORT);

// The folder a technician unpacks into, as Windows names it.
constexpr const char* kFolderOnWindows = "C:\\Pellion";

std::string Utf16(const std::string& ascii) {
    std::string wide;
    for (const char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

// The zip unpacked into the prefix that CTest's fixture made fresh for this
// test alone (wine_prefix.sh, with a COM port of its own), once for the suite.
class UnpackedZip : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        work_ = std::make_unique<TempDir>();
        std::error_code ignored;
        fs::remove_all(Folder(), ignored);
        fs::create_directories(Folder());
        AppProcess unzip(PELLION_UNZIP, {"-q", PELLION_WINDOWS_ZIP, "-d", Folder()}, {},
                         work_->path(), work_->path() + "/unzip.txt");
        unpacked_ = unzip.WaitExit(kToolLimit) == 0;
        if (!unpacked_) unzipOutput_ = unzip.Output();
    }

    static void TearDownTestSuite() { work_.reset(); }

    void SetUp() override { ASSERT_TRUE(unpacked_) << "unzip failed:\n" << unzipOutput_; }

    static std::string Folder() {
        return std::string(PELLION_WINE_PACKAGE_HARNESS) + "/prefix/drive_c/Pellion";
    }

    // Runs an unpacked program from its folder, so that Wine's current folder
    // is C:\Pellion as in a console opened there; its exit code and output.
    std::optional<int> Run(const std::string& program, const std::vector<std::string>& args,
                           std::string& output) {
        return RunInFolder(std::string(kFolderOnWindows) + "\\" + program, args, output);
    }

    // The same for a command Windows finds by itself (cmd).
    std::optional<int> RunInFolder(const std::string& command, const std::vector<std::string>& args,
                                   std::string& output) {
        std::vector<std::string> wineArgs = {PELLION_WINE_PACKAGE_HARNESS, command};
        wineArgs.insert(wineArgs.end(), args.begin(), args.end());
        AppProcess app(PELLION_RUN_IN_WINE, wineArgs, {}, Folder(), work_->path() + "/run.txt");
        const auto exitCode = app.WaitExit(kRunLimit);
        output = app.Output();
        return exitCode;
    }

    static inline std::unique_ptr<TempDir> work_;  // the radio's files and the programs' output
    static inline bool unpacked_ = false;
    static inline std::string unzipOutput_;
};

TEST(WindowsZip, HoldsTheFiveFiles) {
    TempDir work;
    AppProcess list(PELLION_UNZIP, {"-Z1", PELLION_WINDOWS_ZIP}, {}, work.path(),
                    work.path() + "/list.txt");
    ASSERT_EQ(list.WaitExit(kToolLimit), 0) << list.Output();
    std::set<std::string> names;
    std::istringstream lines(list.Output());
    for (std::string line; std::getline(lines, line);) names.insert(line);
    const std::set<std::string> expected = {"pellion.exe", "pellion.com", "pellion-pack.exe",
                                            "README.txt",  "LICENSE.txt", "FIRST-STEPS.txt"};
    EXPECT_EQ(names, expected);
}

TEST_F(UnpackedZip, TextsHaveWindowsLineEnds) {
    for (const char* name : {"README.txt", "LICENSE.txt", "FIRST-STEPS.txt"}) {
        const std::string text = TextOf(Folder() + "/" + name);
        EXPECT_FALSE(text.empty()) << name;
        std::size_t bare = 0;
        for (std::size_t at = text.find('\n'); at != std::string::npos;
             at = text.find('\n', at + 1)) {
            if (at == 0 || text[at - 1] != '\r') ++bare;
        }
        EXPECT_EQ(bare, 0u) << name << " has line ends without CR";
    }
}

TEST_F(UnpackedZip, ProgramsAreStrippedAndPackSaysItsVersion) {
    for (const char* name : {"pellion.exe", "pellion.com", "pellion-pack.exe"}) {
        EXPECT_EQ(TextOf(Folder() + "/" + name).find(".debug_info"), std::string::npos)
            << name << " still carries debugging information";
    }
    // The version information Explorer shows under Properties, Details.
    const std::string pack = TextOf(Folder() + "/pellion-pack.exe");
    for (const std::string& text : {std::string("pellion-pack.exe"), std::string(PELLION_VERSION)})
        EXPECT_NE(pack.find(Utf16(text)), std::string::npos) << "no \"" << text << "\"";
}

TEST_F(UnpackedZip, ProgramsRunAndUpdateTheSimulatedRadio) {
    std::string output;
    EXPECT_EQ(Run("pellion.exe", {"--version"}, output), 0) << output;
    EXPECT_EQ(output.rfind(std::string("pellion ") + PELLION_VERSION + "\r\n", 0), 0u) << output;
    // As the build makes it: no image, so the technician gives a file.
    EXPECT_EQ(Run("pellion.exe", {"--info"}, output), 0) << output;
    EXPECT_NE(output.find("  blocks: 0"), std::string::npos) << output;
    EXPECT_EQ(Run("pellion-pack.exe", {"--help"}, output), 0) << output;
    EXPECT_NE(output.find("Usage: pellion-pack"), std::string::npos) << output;

    // A file name with a blank, beside the program, as technicians keep them.
    const std::vector<std::uint8_t> image = WriteImage(Folder() + "/new firmware.s3", 8 * 1024);
    const std::string flashPath = work_->path() + "/flash.bin";
    const auto radio =
        StartRadioOnComPort(PELLION_WINE_PACKAGE_HARNESS, work_->path(), PELLION_WINE_PACKAGE_PORT,
                            {"--flash-out", flashPath, "--flash-range"});
    ASSERT_TRUE(radio) << "the simulated radio did not start";

    // Through the console program, as a prompt's `pellion` runs it.
    const auto exitCode =
        Run("pellion.com",
            {"--console", "--port=" + kPortNumber, "--firmware", "new firmware.s3", "/s0"}, output);
    ASSERT_TRUE(exitCode) << "still running after " << kRunLimit.count() << " s:\n" << output;
    EXPECT_EQ(*exitCode, 0) << output;
    EXPECT_NE(output.find("[info] Complete!!"), std::string::npos) << output;
    radio->Signal(SIGTERM);
    ASSERT_TRUE(radio->WaitExit(kRadioLimit));
    EXPECT_TRUE(FlashHoldsImage(flashPath, image));
}

// The batch file of the first steps, from "@echo off" to "pause", as
// FIRST-STEPS.txt shows it (indented by four blanks, CR LF line ends).
std::string FirstStepsBatchFile(const std::string& page) {
    const std::string indent = "    ";
    const auto start = page.find(indent + "@echo off\r\n");
    const auto pause = page.find(indent + "pause\r\n", start);
    if (start == std::string::npos || pause == std::string::npos) return {};
    std::string batch;
    std::istringstream lines(page.substr(start, pause + indent.size() + 7 - start));
    for (std::string line; std::getline(lines, line);)
        batch += (line.starts_with(indent) ? line.substr(indent.size()) : line) + "\n";
    return batch;
}

// update.bat of the first steps, run by cmd as a technician runs it, with
// the three ends a script must tell apart: written, already up to date
// (exit code 3, which "if errorlevel 1" takes for a failure), and a run
// that wrote nothing (a file that is not there).
TEST_F(UnpackedZip, FirstStepsBatchFileTellsEachEnd) {
    std::string batch = FirstStepsBatchFile(TextOf(Folder() + "/FIRST-STEPS.txt"));
    ASSERT_FALSE(batch.empty()) << "no update.bat in FIRST-STEPS.txt";
    // This prefix's port in place of the page's COM3, and no key to wait for.
    const std::string port = "--port=3 ";
    const auto at = batch.find(port);
    ASSERT_NE(at, std::string::npos) << batch;
    batch.replace(at, port.size(), "--port=" + kPortNumber + " ");
    const auto pause = batch.find("pause\r\n");
    ASSERT_NE(pause, std::string::npos) << batch;
    batch.erase(pause);
    std::ofstream(Folder() + "/update.bat", std::ios::binary) << batch;
    WriteImage(Folder() + "/new firmware.s3", 4 * 1024);

    struct End {
        const char* what;
        std::vector<std::string> radio;  // its options; none: no radio
        const char* file;
        const char* said;
        const char* exitLine;  // in update.txt
    };
    const std::vector<End> ends = {
        {"written", {"--version-text", "3.00.03"}, "new firmware.s3", "Complete.\r\n", "[exit] 0"},
        {"up to date",
         {"--version-text", "3.01.00"},
         "new firmware.s3",
         "The radio is already up to date: nothing was written.\r\n",
         "[exit] 3"},
        {"no file",
         {},
         "missing.s3",
         "The update did not complete: see update.txt\r\n",
         "[exit] 1"},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.what);
        std::unique_ptr<SimProcess> radio;
        if (!end.radio.empty()) {
            radio = StartRadioOnComPort(PELLION_WINE_PACKAGE_HARNESS, work_->path(),
                                        PELLION_WINE_PACKAGE_PORT, end.radio);
            ASSERT_TRUE(radio) << "the simulated radio did not start";
        }
        std::string output;
        const auto exitCode = RunInFolder("cmd", {"/c", "update.bat", end.file}, output);
        ASSERT_TRUE(exitCode) << "still running after " << kRunLimit.count() << " s:\n" << output;
        // Its own words, and neither of the others'.
        for (const End& other : ends)
            EXPECT_EQ(output.find(other.said) != std::string::npos, &other == &end)
                << "\"" << other.said << "\" in:\n"
                << output;
        const std::string log = TextOf(Folder() + "/update.txt");
        EXPECT_NE(log.find(end.exitLine), std::string::npos) << log;
        if (radio) {
            radio->Signal(SIGTERM);
            ASSERT_TRUE(radio->WaitExit(kRadioLimit));
        }
    }
}

}  // namespace
}  // namespace pellion::test
