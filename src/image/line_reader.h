// Reads a text file line by line through one fixed buffer, so memory use does
// not grow with the file. A line longer than kMaxLineLength characters (a
// carriage return before its line feed not counted) is reported as truncated
// (its first kMaxLineLength characters) and the rest of it skipped, instead of
// being cut into pieces that could pass for lines of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>

namespace pellion {

class LineReader {
  public:
    static constexpr std::size_t kBufferSize = 64 * 1024;  // bytes
    static constexpr std::size_t kMaxLineLength = 1024;    // characters kept of one line

    struct Line {
        std::string_view text;  // without the line feed (a carriage return stays); valid
                                // until the next call
        bool truncated = false;
    };

    // Does not take ownership of `file`.
    explicit LineReader(std::FILE* file) : file_(file) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line; nothing at the end of the file or after a read error.
    std::optional<Line> next();
    bool failed() const { return failed_; }
    int error() const { return error_; }  // errno of the failed read

  private:
    // Reads more behind what is buffered; false at the end of the file.
    bool fill();

    std::FILE* file_;
    std::array<char, kBufferSize> buffer_;
    std::size_t begin_ = 0;  // first unread character
    std::size_t end_ = 0;    // end of the buffered characters
    bool atEnd_ = false;
    bool failed_ = false;
    int error_ = 0;
    bool skipping_ = false;  // inside the rest of a truncated line
};

}  // namespace pellion
