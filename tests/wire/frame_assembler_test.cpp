/*
 * Feeds byte strings to a FrameAssembler one character at a time and compares the frames it
 * reports, good or bad, with the expected ones. Feed turns each result into tagged text and Join
 * flattens a list of them into one string, so a test checks content, order and count in a single
 * comparison. The assembler holds its state between calls, so a frame may be spread over several
 * Feed calls on the same object.
 */
#include "wire/frame_assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/frame.h"

namespace pellion {
namespace {

// "OK:<frame>" or "BAD:<frame>" for every frame finished while feeding bytes.
std::vector<std::string> Feed(FrameAssembler& assembler, std::string_view bytes) {
    std::vector<std::string> out;
    for (const char c : bytes) {
        switch (assembler.Push(c)) {
            case FrameAssembler::Result::None:
                break;
            case FrameAssembler::Result::Frame:
                // Copied before the next byte is pushed, so later input cannot change what was
                // recorded.
                out.push_back("OK:" + std::string(assembler.frame()));
                break;
            case FrameAssembler::Result::BadFrame:
                out.push_back("BAD:" + std::string(assembler.frame()));
                break;
        }
    }
    return out;
}

// A "#CMDND" frame of the given total length with a correct checksum.
std::string ModelFrame(std::size_t length) {
    // The fixed parts take 12 characters, 7 before the filler and 5 after it, so a length of 79
    // gives 67 M's. A length below 12 would wrap around, as the type is unsigned.
    std::string frame = "#CMDND\t" + std::string(length - 12, 'M') + "\t00\r\n";
    // Size minus 4 is where the "00" placeholder starts, just before CR and LF; the checksum
    // overwrites it in place.
    FrameChecksum(frame, frame.data() + frame.size() - 4);
    return frame;
}

// The braces keep frame boundaries visible: two frames never compare equal to one that holds the
// same characters. An empty list gives an empty string.
std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += "{" + x + "}";
    return s;
}

// An empty expected list means that neither a good nor a bad frame may be reported.
struct AssemblerCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> expected;
};

TEST(FrameAssembler, StateTable) {
    const std::string f79 = ModelFrame(79);
    const std::string f80 = ModelFrame(80);
    const std::vector<AssemblerCase> cases = {
        // idle
        {"bytes before '#' ignored", "xyz\t00#CMDOK\r\n", {"OK:#CMDOK\r\n"}},
        {"CR and LF while idle", "\r\n\r#CMDOK\r\n", {"OK:#CMDOK\r\n"}},
        // in frame
        {"CR after six characters", "#CMDSY\r\n", {"OK:#CMDSY\r\n"}},
        {"CR after five characters resets", "#CMDO\r\n#CMDOK\r\n", {"OK:#CMDOK\r\n"}},
        {"LF without CR resets", "#CMDOK\n#CMDOK\r\n", {"OK:#CMDOK\r\n"}},
        {"'#' inside a frame is data", "#CMD#CMDOK\r\n", {"BAD:#CMD#CMDOK\r\n"}},
        {"NUL is data", std::string("#CMD\0OK\r\n", 9), {std::string("OK:#CMD\0OK\r\n", 12)}},
        // after CR
        {"second CR resets", "#CMDOK\r\r\n#CMDOK\r\n", {"OK:#CMDOK\r\n"}},
        {"characters between CR and LF kept", "#CMDOK\rX\n", {"OK:#CMDOK\rX\n"}},
        {"'#' after CR is data", "#CMDOK\r#\n", {"OK:#CMDOK\r#\n"}},
        // checksums
        {"short frame untested", "#CMDOKAB\r\n", {"OK:#CMDOKAB\r\n"}},
        {"good checksum", "#CFLSD\t00\t7D\r\n", {"OK:#CFLSD\t00\t7D\r\n"}},
        {"lower-case checksum refused", "#CFLSD\t00\t7d\r\n", {"BAD:#CFLSD\t00\t7d\r\n"}},
        {"wrong checksum", "#CVRRQ\t6F\r\n", {"BAD:#CVRRQ\t6F\r\n"}},
        // lengths
        {"79 characters delivered", f79, {"OK:" + f79}},
        {"80 characters dropped, rest ignored up to '#'",
         f80 + "junk\r\n#CMDOK\r\n",
         {"OK:#CMDOK\r\n"}},
        {"a flash program frame is dropped",
         "#CFLWR\t000000\t80\t" + std::string(256, 'A') + "\t00\r\n",
         {}},
        {"two frames in one read",
         "#CMDOK\r\n#CFLSD\t00\t7D\r\n",
         {"OK:#CMDOK\r\n", "OK:#CFLSD\t00\t7D\r\n"}},
    };
    for (const auto& c : cases) {
        FrameAssembler assembler;
        const auto got = Feed(assembler, c.bytes);
        EXPECT_EQ(Join(got), Join(c.expected)) << c.what;
        // Whatever the outcome, delivered, refused or dropped, the assembler must end ready for a
        // new '#'.
        EXPECT_TRUE(assembler.idle()) << c.what;
    }
}

TEST(FrameAssembler, FrameSplitAtEveryPointIsDeliveredOnceWhole) {
    const std::string frame = "#CMDND\tPX417R-AIS\t7D\r\n";
    // Both ends are included, so the first or the second part is empty once.
    for (std::size_t cut = 0; cut <= frame.size(); ++cut) {
        FrameAssembler assembler;
        auto got = Feed(assembler, frame.substr(0, cut));
        const auto rest = Feed(assembler, frame.substr(cut));
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(Join(got), "{OK:" + frame + "}") << "cut at " << cut;
    }
}

TEST(FrameAssembler, KeepsStateBetweenCalls) {
    FrameAssembler assembler;
    EXPECT_TRUE(Feed(assembler, "#CFL").empty());
    EXPECT_FALSE(assembler.idle());
    // Even with the CR in, nothing is delivered until the LF arrives.
    EXPECT_TRUE(Feed(assembler, "SD\t00\t7D\r").empty());
    EXPECT_EQ(Join(Feed(assembler, "\n")), "{OK:#CFLSD\t00\t7D\r\n}");
}

}  // namespace
}  // namespace pellion
