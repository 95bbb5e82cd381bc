// The Debian package as a user gets it: unpacked with dpkg-deb -x into a
// temporary root, and its programs run from there: --version, --help, --info,
// and a whole console update against the packaged simulated radio.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <map>

#include "app_process.h"
#include "support/sim_process.h"
#include "update_files.h"

namespace pellion::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kRunLimit = 60s;  // generous: an update of the small image takes about a second

// The path of the one .deb in the build's package directory. None or several give an empty string,
// so with two packages lying there the tests stop instead of picking one by directory order.
std::string ThePackage() {
    std::vector<std::string> packages;
    for (const auto& entry : fs::directory_iterator(PELLION_PACKAGE_DIR)) {
        if (entry.path().extension() == ".deb") packages.push_back(entry.path().string());
    }
    return packages.size() == 1 ? packages.front() : std::string();
}

class InstalledPackage : public ::testing::Test {
  protected:
    // Runs before each test, so each gets a freshly unpacked root. A failed assertion here keeps
    // the test's body from running. Extraction with -x only lays out the files: nothing is
    // installed and no package script runs.
    void SetUp() override {
        const std::string package = ThePackage();
        ASSERT_FALSE(package.empty()) << "no single .deb in " << PELLION_PACKAGE_DIR;
        AppProcess unpack("/usr/bin/dpkg-deb", {"-x", package, root_}, {}, work_.path(),
                          work_.path() + "/unpack.txt");
        // An unpack that timed out yields an empty optional, which is not equal to 0 and so fails
        // here too.
        ASSERT_EQ(unpack.WaitExit(kRunLimit), 0) << unpack.Output();
    }

    // Runs an unpacked program to its end; its output.
    std::string Run(const std::string& program, const std::vector<std::string>& args, int exitCode,
                    const std::map<std::string, std::string>& env = {}) {
        // Each run truncates run.txt, so the returned text is that of this run alone. A program
        // still running at the limit is killed when app goes out of scope.
        AppProcess app(bin_ + program, args, env, work_.path(), work_.path() + "/run.txt");
        const auto code = app.WaitExit(kRunLimit);
        // EXPECT, as the fatal ASSERT macros cannot be used in a function that returns a value;
        // the caller still gets the output to check.
        EXPECT_EQ(code, exitCode) << program << " " << ::testing::PrintToString(args) << ":\n"
                                  << app.Output();
        return app.Output();
    }

    // Must stay ahead of root_ and bin_: members are initialised in the order of declaration, and
    // both paths are built from this one.
    TempDir work_;
    const std::string root_ = work_.path() + "/root";
    const std::string bin_ = root_ + "/usr/bin/";
};

TEST_F(InstalledPackage, CarriesWhatADesktopAndAShellLookFor) {
    // The desktop entry, the icon and the metainfo file must all carry this same ID as their name.
    const std::string id = PELLION_APP_ID;
    for (const std::string& path :
         {std::string("usr/bin/pellion"), std::string("usr/bin/pellion-radio-sim"),
          std::string("usr/bin/pellion-pack"), std::string("usr/share/man/man1/pellion.1.gz"),
          std::string("usr/share/man/man1/pellion-radio-sim.1.gz"),
          std::string("usr/share/man/man1/pellion-pack.1.gz"),
          "usr/share/applications/" + id + ".desktop",
          "usr/share/icons/hicolor/scalable/apps/" + id + ".svg",
          "usr/share/metainfo/" + id + ".metainfo.xml",
          std::string("usr/share/bash-completion/completions/pellion"),
          std::string("usr/share/doc/pellion/copyright"),
          std::string("usr/share/doc/pellion/changelog.gz")})
        EXPECT_TRUE(fs::is_regular_file(root_ + "/" + path)) << path;
}

TEST_F(InstalledPackage, ProgramsAnswerAndUpdateTheSimulatedRadio) {
    EXPECT_TRUE(Run("pellion", {"--version"}, 0).starts_with("pellion "));
    EXPECT_NE(Run("pellion", {"--help"}, 0).find("--firmware=FILE, /f<file>"), std::string::npos);
    EXPECT_NE(Run("pellion", {"--info"}, 0).find("  CRC-32: "), std::string::npos);
    EXPECT_NE(Run("pellion-pack", {"--help"}, 0).find("Usage: pellion-pack"), std::string::npos);

    const std::string ports = work_.path() + "/ports";
    const std::string runtime = work_.path() + "/run";
    ::mkdir(ports.c_str(), 0700);
    ::mkdir(runtime.c_str(), 0700);
    // A file name with a blank, as users name their files.
    const std::string imagePath = work_.path() + "/new firmware.s3";
    // The bytes written to the file are kept for the comparison with the flash at the end: 8 *
    // 1024 = 8192, or 64 chunks of 128.
    const std::vector<std::uint8_t> image = WriteImage(imagePath, 8 * 1024);
    const std::string flashPath = work_.path() + "/flash.bin";
    SimProcess radio(bin_ + "pellion-radio-sim",
                     {"--port-dir", ports, "--flash-out", flashPath, "--flash-range"}, ports,
                     work_.path() + "/radio.stderr");
    // The program starts only after this line, so that it finds the radio's port in the directory
    // they share.
    ASSERT_TRUE(radio.WaitForLine("ready", 10s));

    // The path goes to execve as one argument with no shell between, so its blank needs no quotes.
    const std::string output =
        Run("pellion", {"--console", "--port", "200", "--firmware", imagePath, "/s0"}, 0,
            {{"PELLION_PORT_DIR", ports}, {"XDG_RUNTIME_DIR", runtime}});
    EXPECT_NE(output.find("[info] Complete!!"), std::string::npos) << output;
    // The radio is stopped and waited for first, so that the flash file is compared when nothing
    // writes to it any more.
    radio.Signal(SIGTERM);
    ASSERT_TRUE(radio.WaitExit(10s));
    EXPECT_TRUE(FlashHoldsImage(flashPath, image));
}

}  // namespace
}  // namespace pellion::test
