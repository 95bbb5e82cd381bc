// pellion-pack as release engineers meet it: a built program in, a new
// program file out, refusals on standard error with nothing written.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "pack/pack_test_support.h"

namespace pellion {
namespace {

using test::ProcessResult;
using test::RunProcess;

// The initialisers of input and output call scratch.file(), so scratch must stay declared before
// them. GoogleTest builds a new fixture for each test, which gives every test its own directory
// and its own copy of the program.
class PackToolTest : public ::testing::Test {
  protected:
    test::ScratchDir scratch;
    std::string input = scratch.file("pellion");
    std::string output = scratch.file("pellion-packed");

    void SetUp() override {
        // The tests work on a copy because one of them names the input as the output together with
        // --force; the built program itself is never handed to the tool.
        std::filesystem::copy_file(PELLION_PROGRAM, input);
        // The mode is set explicitly so that the first test has a known value to expect on the
        // output, whatever mode the build gave the program.
        std::filesystem::permissions(input, std::filesystem::perms(0750));
    }

    ProcessResult Pack(std::vector<std::string> args) {
        return RunProcess(PELLION_PACK, args, scratch);
    }
    // Every call writes the same file, so a second image within one test would replace the first.
    // The expected message of the bad S-record case contains this file name.
    std::string Image(std::string_view records) {
        const std::string path = scratch.file("image.s3");
        test::WriteFile(path, records);
        return path;
    }
};

TEST_F(PackToolTest, WritesANewFileWithTheInputsPermissionsAndLeavesTheInput) {
    const auto before = test::ReadFile(input);
    const ProcessResult result = Pack({input, "-o", output, "--model-name", "TEST-7", "--image",
                                       Image(test::S3Records(0x0, test::RandomBytes(64, 1)))});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("pellion-pack: wrote " + output + "\n")) << result.out;
    EXPECT_NE(result.out.find("  ModelName:          \"TEST-7\""), std::string::npos) << result.out;
    // EXPECT_TRUE on the comparison, rather than EXPECT_EQ, keeps a failure from printing the
    // contents of two whole programs.
    EXPECT_TRUE(test::ReadFile(input) == before);

    struct stat status {};
    ASSERT_EQ(::stat(output.c_str(), &status), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky
    // bits, so the comparison also fails if one of those extra bits appears.
    EXPECT_EQ(status.st_mode & 07777, 0750u);
    const auto packed = test::ReadFile(output);
    // Packing changes bytes in place: the size must stay equal while the contents must differ.
    ASSERT_EQ(packed.size(), before.size());
    EXPECT_FALSE(packed == before);
    // No temporary file stays behind.
    std::size_t entries = 0;
    // The output's own name matches the prefix and counts as one; the input, named just "pellion",
    // does not match. A leftover such as "pellion-packed.tmp" would raise the count to 2.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
        entries += entry.path().filename().string().starts_with("pellion-packed");
    EXPECT_EQ(entries, 1u);
}

// Three runs share one directory and build on each other: the first must leave the placeholder
// text alone, the second must replace it with a full-sized program, and the third shows that
// --force does not extend to overwriting the input.
TEST_F(PackToolTest, ReplacesAnExistingOutputOnlyWhenForced) {
    test::WriteFile(output, "keep me");
    const ProcessResult refused = Pack({input, "-o", output, "--model-code", "X1"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("exists (use --force to replace it); nothing was written"),
              std::string::npos)
        << refused.err;
    const auto kept = test::ReadFile(output);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");

    const ProcessResult forced = Pack({input, "-o", output, "--model-code", "X1", "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(test::ReadFile(output).size(), test::ReadFile(input).size());

    const ProcessResult self = Pack({input, "-o", input, "--force"});
    EXPECT_EQ(self.exitCode, 1);
    EXPECT_NE(self.err.find("is the input file, which is never changed"), std::string::npos)
        << self.err;
}

// One refused command line. The arguments hold placeholders because the table is built when the
// tests are registered, before any fixture has created its directory. The test also replaces
// "@text" and "@sim".
struct RefusalCase {
    const char* what;
    std::vector<std::string> args;  // "@in", "@out", "@image" stand for the paths
    std::string image;              // contents of @image
    int exitCode;
    std::string message;  // part of standard error
};

// GoogleTest finds this overload by argument-dependent lookup and prints the description instead
// of the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.what;
}

// WithParamInterface adds the parameter to the existing fixture, so the refusal cases reuse its
// paths, Pack() and Image().
class PackToolRefusalTest : public PackToolTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PackToolRefusalTest, SaysWhyAndWritesNothing) {
    const RefusalCase& c = GetParam();
    test::WriteFile(scratch.file("notes.txt"), "release notes\n");
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        // Only an argument that equals a placeholder as a whole is replaced; others, such as
        // "missing", pass through unchanged. The image file is written at the moment "@image" is
        // met, so cases without it create none.
        args.push_back(arg == "@in"      ? input
                       : arg == "@out"   ? output
                       : arg == "@image" ? Image(c.image)
                       : arg == "@text"  ? scratch.file("notes.txt")
                       : arg == "@sim"   ? std::string(PELLION_RADIO_SIM)
                                         : arg);
    }
    const auto before = test::ReadFile(input);
    const ProcessResult result = Pack(args);
    // In the table, exit code 2 goes with a command line that is wrong in itself, and 1 with a
    // file or value that the tool rejects.
    EXPECT_EQ(result.exitCode, c.exitCode) << c.what << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos)
        << c.what << ": expected \"" << c.message << "\" in:\n"
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(output)) << c.what;
    EXPECT_TRUE(test::ReadFile(input) == before) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackToolRefusalTest,
    ::testing::Values(
        RefusalCase{"a text file",
                    {"@text", "-o", "@out"},
                    "",
                    1,
                    "notes.txt: not a pellion program: the file is not an ELF program; nothing "
                    "was written"},
        RefusalCase{"another program",
                    {"@sim", "-o", "@out"},
                    "",
                    1,
                    "not a pellion program: the program has no section .pellion_config"},
        RefusalCase{"over-long value",
                    {"@in", "-o", "@out", "--window-title", std::string(51, 'T')},
                    "",
                    1,
                    "--window-title \"" + std::string(51, 'T') +
                        "\": 51 characters; WindowTitle holds at most 50; nothing was written"},
        RefusalCase{"bad S-record file",
                    {"@in", "-o", "@out", "--image", "@image"},
                    "S0030000FC\nS3150000000000112233445566778899AABBCCDDEEFF00\n",
                    1,
                    "image.s3: Mot file error in line 2: the record's checksum is wrong"},
        RefusalCase{"image that does not fit",
                    {"@in", "-o", "@out", "--image", "@image"},
                    test::S3Records(0x0, std::vector<std::uint8_t>(0x200000, 0x11)),
                    1,
                    "does not fit into the 2097152-byte image store"},
        RefusalCase{"image outside the packed range",
                    {"@in", "-o", "@out", "--flash-start", "100000", "--image", "@image"},
                    test::S3Records(0x0, std::vector<std::uint8_t>(64, 0x11)),
                    1,
                    "no record lies inside the flash range 100000\u2013FFFFFF"},
        RefusalCase{"missing input",
                    {"missing", "-o", "@out"},
                    "",
                    1,
                    "missing: No such file or directory"},
        RefusalCase{"no output", {"@in", "--model-code", "X"}, "", 2, "no output file given"},
        RefusalCase{"unknown field",
                    {"@in", "-o", "@out", "--model", "X"},
                    "",
                    2,
                    "unknown option \"--model\""},
        RefusalCase{"value missing",
                    {"@in", "-o", "@out", "--model-code"},
                    "",
                    2,
                    "--model-code needs a value"},
        RefusalCase{"image and empty image",
                    {"@in", "-o", "@out", "--image", "@image", "--unset", "image"},
                    "",
                    2,
                    "exclude each other"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        // Test names may hold only letters, digits and underscores, so the index is used instead
        // of the description with its spaces.
        return "case" + std::to_string(info.index);
    });

TEST_F(PackToolTest, ValuesMayBeginWithADash) {
    const ProcessResult result = Pack({input, "-o", output, "--match-version", "--.--",
                                       "--protected-version=-03.00", "--show-nothing-else"});
    // The last one is no option of the tool: the line is refused as a whole.
    EXPECT_EQ(result.exitCode, 2);
    // The same values without the unknown option must pass, which pins the refusal above on that
    // option. Both spellings are covered: the value as a separate argument and the value after
    // "=".
    const ProcessResult packed =
        Pack({input, "-o", output, "--match-version", "--.--", "--protected-version=-03.00"});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    // Reading the fields back from the finished file checks what was stored, not merely what the
    // packing run reported.
    const ProcessResult shown = Pack({"--show", output});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("  MatchVersion:       \"--.--\""), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("  ProtectedVersion:   \"-03.00\""), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace pellion
