// A copy made with pellion-pack, checked the way a release engineer checks
// it: the copy's own --info must show every packed field and the CRC-32 of
// the image (computed here from objcopy's binary of the S-record file), and
// the copy, run without /f on the console against the simulated radio, must
// leave exactly that image in the radio's flash.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "pack/pack_test_support.h"
#include "support/sim_process.h"

#ifdef PELLION_TEST_ZLIB
#include <zlib.h>
#else
#include "app/copy_info.h"
#endif

namespace pellion {
namespace {

using namespace std::chrono_literals;
using test::ProcessResult;
using test::RunProcess;

constexpr std::size_t kFlashSize = 0x1000000;  // the simulated radio's 16 MiB

std::uint32_t ExpectedCrc(const std::vector<std::uint8_t>& bytes) {
#ifdef PELLION_TEST_ZLIB
    return static_cast<std::uint32_t>(
        ::crc32(0, bytes.data(), static_cast<unsigned>(bytes.size())));
#else
    return Crc32(bytes);
#endif
}

// The value behind `name` on the report line that begins with it.
std::string ReportValue(const std::string& report, std::string_view name) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(name)) {
            const auto value = line.find_first_not_of(' ', name.size());
            return value == std::string::npos ? "" : line.substr(value);
        }
    }
    return "<no line \"" + std::string(name) + "\">";
}

struct Region {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
};

class PackRoundTripTest : public ::testing::Test {
  protected:
    test::ScratchDir scratch;
    std::string ports = scratch.file("ports");
    std::vector<std::string> environment = {"PELLION_PORT_DIR=" + ports,
                                            "XDG_RUNTIME_DIR=" + scratch.path(),
                                            "QT_QPA_PLATFORM=offscreen"};

    void SetUp() override { std::filesystem::create_directories(ports); }

    ProcessResult Run(const std::string& program, const std::vector<std::string>& args) {
        return RunProcess(program, args, scratch, environment);
    }

    // An S-record file made by objcopy from the regions' bytes.
    std::string MakeImage(const std::vector<Region>& regions, std::string_view name) {
        std::string records, trailer;
        for (std::size_t i = 0; i < regions.size(); ++i) {
            const std::string bin = scratch.file("region" + std::to_string(i) + ".bin");
            const std::string srec = bin + ".s3";
            test::WriteFile(bin, {reinterpret_cast<const char*>(regions[i].bytes.data()),
                                  regions[i].bytes.size()});
            char address[16];
            std::snprintf(address, sizeof address, "0x%X", regions[i].address);
            const ProcessResult made =
                Run(PELLION_OBJCOPY, {"-I", "binary", "-O", "srec", "--srec-forceS3",
                                      "--change-addresses", address, bin, srec});
            EXPECT_EQ(made.exitCode, 0) << made.err;
            // One file of all the data records: a reader may stop at the
            // first termination record, so only the last file's stays.
            const auto bytes = test::ReadFile(srec);
            std::istringstream lines(std::string(bytes.begin(), bytes.end()));
            for (std::string line; std::getline(lines, line);) {
                const bool header = line.starts_with("S0"), data = line.starts_with("S3");
                if (data || (header && i == 0)) records += line + "\n";
                if (!header && !data && i + 1 == regions.size()) trailer += line + "\n";
            }
        }
        const std::string path = scratch.file(name);
        test::WriteFile(path, records + trailer);
        return path;
    }
};

// The copy of the tests below: every field set, and an image of two blocks,
// one at an unaligned address and one whose first record is not on a
// 128-byte boundary, so the reading side sees padding on both ends.
struct PackedCopy {
    std::string program;
    std::vector<std::uint8_t> written;  // the bytes the update sends, in order
    std::vector<std::uint8_t> flash;    // the radio's 16 MiB flash after it
};

class PackedCopyTest : public PackRoundTripTest {
  protected:
    PackedCopy copy;

    void SetUp() override {
        PackRoundTripTest::SetUp();
        const std::vector<Region> regions = {{0x001010, test::RandomBytes(3000, 21)},
                                             {0x030040, test::RandomBytes(1000, 22)}};
        const std::string image = MakeImage(regions, "firmware.s3");

        // The expected bytes come from objcopy's reading of the same file,
        // gaps filled as erased flash.
        const std::string whole = scratch.file("whole.bin");
        const ProcessResult binary = Run(
            PELLION_OBJCOPY, {"-I", "srec", "-O", "binary", "--gap-fill", "0xFF", image, whole});
        ASSERT_EQ(binary.exitCode, 0) << binary.err;
        const std::vector<std::uint8_t> fromObjcopy = test::ReadFile(whole);
        const std::uint32_t base = regions[0].address;
        // Block 1 starts at its first record, block 2 at its first record
        // aligned down to 128; each is padded with 0xFF to whole chunks.
        const std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks = {
            {0x001010, 0x001010 + 3072}, {0x030000, 0x030000 + 1152}};
        copy.flash.assign(kFlashSize, 0xFF);
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const std::uint32_t dataEnd =
                regions[b].address + static_cast<std::uint32_t>(regions[b].bytes.size());
            for (std::uint32_t a = blocks[b].first; a < blocks[b].second; ++a) {
                const bool data = a >= regions[b].address && a < dataEnd;
                const std::uint8_t byte = data ? fromObjcopy.at(a - base) : 0xFF;
                copy.flash[a] = byte;
                copy.written.push_back(byte);
            }
        }

        copy.program = scratch.file("pellion-test7");
        std::vector<std::string> args = {PELLION_PROGRAM, "-o",      copy.program,
                                         "--quiet",       "--image", image};
        for (const auto& [option, value] : kFields) {
            args.push_back("--" + option);
            args.push_back(value);
        }
        const ProcessResult pack = Run(PELLION_PACK, args);
        ASSERT_EQ(pack.exitCode, 0) << pack.err;
    }

    static inline const std::vector<std::pair<std::string, std::string>> kFields = {
        {"usb-driver-pattern", "Simulated Radio"},
        {"mode-flags", "1XX00001"},
        {"flash-end", "040000"},
        {"flash-start", "001000"},
        {"line-settings", "57600:8:N:1:D"},
        {"window-title", "Firmware Update for TEST-7"},
        {"match-version", "03.00.03"},
        {"update-version", "03.02.01"},
        {"model-code", "QZC77X"},
        {"protected-version", "03.00.01"},
        {"model-name", "TEST-7"},
    };
};

TEST_F(PackedCopyTest, InfoShowsEveryPackedFieldAndTheImagesCrc) {
    const ProcessResult info = Run(copy.program, {"--info"});
    ASSERT_EQ(info.exitCode, 0) << info.err << info.out;
    const std::string& report = info.out;
    const std::vector<std::pair<std::string, std::string>> shown = {
        {"  UsbDriverPattern:", "\"Simulated Radio\""},
        {"  FlashEndValue:", "0x00040000"},
        {"  ModeFlags:", "\"1XX00001\""},
        {"  FlashEndText:", "\"040000\""},
        {"  FlashStartText:", "\"001000\""},
        {"  LineSettingsText:", "\"57600:8:N:1:D\""},
        {"  WindowTitle:", "\"Firmware Update for TEST-7\""},
        {"  MatchVersion:", "\"03.00.03\""},
        {"  UpdateVersionLabel:", "\"Update Version : 03.02.01\""},
        {"  ModelCode:", "\"QZC77X\""},
        {"  ProtectedVersion:", "\"03.00.01\""},
        {"  ModelName:", "\"TEST-7\""},
        {"Flash range:", "001000 - 040000 (start inclusive, end exclusive)"},
        {"  command sequence:", "'1' for AIS Unit"},
        {"  blocks:", "2"},
        {"  block 1:", "start 001010 end 001C10 bytes 3072"},
        {"  block 2:", "start 030000 end 030480 bytes 1152"},
        {"  total bytes:", "4224"},
        {"  chunks written:", "33 (4224 bytes)"},
    };
    for (const auto& [name, value] : shown)
        EXPECT_EQ(ReportValue(report, name), value) << name << " in\n" << report;
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", ExpectedCrc(copy.written));
    EXPECT_EQ(ReportValue(report, "  CRC-32:"), crc) << report;
}

// The copy on the console against the simulated radio, without /f.
TEST_F(PackedCopyTest, WritesItsImageIntoTheRadio) {
    const std::string flashOut = scratch.file("flash.bin");
    test::SimProcess sim(PELLION_RADIO_SIM, {"--port-dir", ports, "--flash-out", flashOut}, ports,
                         scratch.file("sim.err"));
    ASSERT_TRUE(sim.WaitForLine("ready ", 10s)) << "the simulated radio did not start";
    const ProcessResult update =
        RunProcess(copy.program, {"--console"}, scratch, environment, 300s);
    EXPECT_EQ(update.exitCode, 0) << update.out << update.err;
    EXPECT_NE(update.out.find("Complete!!"), std::string::npos) << update.out;
    sim.Signal(SIGTERM);
    ASSERT_EQ(sim.WaitExit(20s), 0);

    const std::vector<std::uint8_t> radio = test::ReadFile(flashOut);
    ASSERT_EQ(radio.size(), kFlashSize);
    std::size_t firstDifference = kFlashSize;
    for (std::size_t a = 0; a < kFlashSize && firstDifference == kFlashSize; ++a)
        if (radio[a] != copy.flash[a]) firstDifference = a;
    EXPECT_EQ(firstDifference, kFlashSize)
        << "the radio's flash differs from the image at 0x" << std::hex << firstDifference;
}

// With /f on the same command line the report shows the imported image, read
// with the range the command line leaves in force.
TEST_F(PackRoundTripTest, InfoShowsWhatTheCommandLineLoads) {
    const std::string packed = scratch.file("pellion-copy");
    const std::string shipped = MakeImage({{0x000000, test::RandomBytes(256, 31)}}, "shipped.s3");
    const ProcessResult pack =
        Run(PELLION_PACK, {PELLION_PROGRAM, "-o", packed, "--quiet", "--image", shipped});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;

    const std::vector<std::uint8_t> other = test::RandomBytes(300, 32);
    const std::string otherImage = MakeImage({{0x002000, other}}, "other.s3");
    std::vector<std::uint8_t> expected(other);
    expected.resize(384, 0xFF);

    const std::string pipe = scratch.file("pipe.s3");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);

    struct Case {
        std::vector<std::string> args;
        std::string blocks, block1, modelName;
        int exitCode = 0;
        std::string err;  // what standard error says
    };
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", ExpectedCrc(expected));
    const std::vector<Case> cases = {
        {{"--info"}, "1", "start 000000 end 000180 bytes 384", "\"TRB-42K_BASEREWORK\"", 0, ""},
        {{"--info", "/f" + otherImage, "/mOther"},
         "1",
         "start 002000 end 002180 bytes 384",
         "\"Other\"",
         0,
         ""},
        // /x before /f: the import already leaves out what lies below 0x3000,
        // and a file that gives no image is refused.
        {{"--info", "/x3000", "/f" + otherImage},
         "0",
         "<no line \"  block 1:\">",
         "\"TRB-42K_BASEREWORK\"",
         1,
         "pellion: " + otherImage + ": no record lies inside the flash range 003000\u2013FFFFFF\n"},
        // Refused at once, without waiting for a writer to the pipe.
        {{"--info", "/f" + pipe},
         "0",
         "<no line \"  block 1:\">",
         "\"TRB-42K_BASEREWORK\"",
         1,
         "pellion: " + pipe + " is a named pipe, not a regular file\n"},
    };
    for (const Case& c : cases) {
        const ProcessResult info = Run(packed, c.args);
        const std::string where = c.args.back() + ":\n" + info.out + info.err;
        EXPECT_EQ(info.exitCode, c.exitCode) << where;
        EXPECT_EQ(info.err, c.err) << where;
        EXPECT_EQ(ReportValue(info.out, "  blocks:"), c.blocks) << where;
        EXPECT_EQ(ReportValue(info.out, "  block 1:"), c.block1) << where;
        EXPECT_EQ(ReportValue(info.out, "  ModelName:"), c.modelName) << where;
    }
    const ProcessResult loaded = Run(packed, {"--info", "/f" + otherImage});
    EXPECT_EQ(ReportValue(loaded.out, "  CRC-32:"), crc) << loaded.out;
}

}  // namespace
}  // namespace pellion
