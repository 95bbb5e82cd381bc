/*
 * Writes given text to a temporary file, reads it back through LineReader and compares the lines
 * and their truncation marks. One test covers line ends and the length limit, the other lines that
 * cross the reader's buffer refills.
 */
#include "image/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace pellion {
namespace {

struct ReadLine {
    // Owns a copy of the text, so lines collected earlier do not depend on what the reader does
    // with its buffer later.
    std::string text;
    bool truncated;
    bool operator==(const ReadLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ReadLine& line) {
    // Long lines are cut to 40 characters in failure messages; the full length is printed beside
    // them, since it is what the limit cases differ in.
    return out << '"' << (line.text.size() > 40 ? line.text.substr(0, 40) + "..." : line.text)
               << "\" (" << line.text.size() << (line.truncated ? ", truncated)" : ")");
}

std::vector<ReadLine> ReadAll(const std::string& contents) {
    // tmpfile opens in binary mode, so carriage returns reach the reader unchanged, and closing
    // the file also deletes it.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    EXPECT_NE(file, nullptr);
    std::fwrite(contents.data(), 1, contents.size(), file.get());
    // C requires a repositioning between writing and reading on the same stream; it also takes the
    // reader to the first byte.
    std::rewind(file.get());
    LineReader reader(file.get());
    std::vector<ReadLine> lines;
    while (const auto line = reader.next())
        lines.push_back({std::string(line->text), line->truncated});
    // The loop above ends on a read error as well as at the end of the file; only this check tells
    // them apart.
    EXPECT_FALSE(reader.failed());
    return lines;
}

struct ReaderCase {
    std::string name;
    std::string contents;
    std::vector<ReadLine> expected;
};

TEST(LineReader, SplitsAtLineFeedsOnly) {
    // The limit leaves out a carriage return right before the line feed: kMax characters plus "\r"
    // come back whole, while kMax + 1 characters are cut to kMax and marked. The rest of a cut
    // line is dropped up to its line feed, so the "z" behind it arrives as a line of its own.
    constexpr std::size_t kMax = LineReader::kMaxLineLength;
    const std::string longest(kMax, 'a');
    const std::string tooLong(kMax + 1, 'b');
    // More than three buffers long, so the reader must go through several refills before it finds
    // the line feed.
    const std::string beyondBuffer(LineReader::kBufferSize * 3 + 17, 'c');
    const std::vector<ReaderCase> cases = {
        {"empty file", "", {}},
        {"two lines", "one\ntwo\n", {{"one", false}, {"two", false}}},
        {"last line without line feed", "one\ntwo", {{"one", false}, {"two", false}}},
        {"empty lines count", "\n\nx\n", {{"", false}, {"", false}, {"x", false}}},
        {"carriage return stays with its line", "a\r\nb\r\n", {{"a\r", false}, {"b\r", false}}},
        {"longest kept line", longest + "\nz\n", {{longest, false}, {"z", false}}},
        {"longest kept line with its carriage return",
         longest + "\r\nz\n",
         {{longest + "\r", false}, {"z", false}}},
        {"one character too long",
         tooLong + "\nz\n",
         {{tooLong.substr(0, kMax), true}, {"z", false}}},
        {"one character too long before a carriage return",
         tooLong + "\r\n",
         {{tooLong.substr(0, kMax), true}}},
        {"one character too long at the end",
         "y\n" + tooLong,
         {{"y", false}, {tooLong.substr(0, kMax), true}}},
        {"longer than the buffer, then a line",
         beyondBuffer + "\nz",
         {{beyondBuffer.substr(0, kMax), true}, {"z", false}}},
        {"longer than the buffer at the end",
         "y\n" + beyondBuffer,
         {{"y", false}, {beyondBuffer.substr(0, kMax), true}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadAll(c.contents), c.expected) << c.name;
}

TEST(LineReader, LinesAcrossBufferRefillsStayWhole) {
    std::string contents;
    std::vector<ReadLine> expected;
    for (int i = 0; contents.size() < 3 * LineReader::kBufferSize; ++i) {
        // The number of dots runs from 0 to 96 and starts over, so line ends fall at shifting
        // distances from the buffer's edge.
        std::string line = "line " + std::to_string(i) + std::string(i % 97, '.');
        contents += line + "\n";
        expected.push_back({line, false});
    }
    EXPECT_EQ(ReadAll(contents), expected);
}

}  // namespace
}  // namespace pellion
