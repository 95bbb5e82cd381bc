#include "image/line_reader.h"

#include <cerrno>
#include <cstring>

namespace pellion {
namespace {

// The most a line may hold before its line feed: kMaxLineLength characters
// and a carriage return.
constexpr std::size_t kMaxLineWithReturn = LineReader::kMaxLineLength + 1;

bool TooLong(const char* start, std::size_t length) {
    if (length > kMaxLineWithReturn) return true;
    return length == kMaxLineWithReturn && start[length - 1] != '\r';
}

}  // namespace

bool LineReader::fill() {
    if (atEnd_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    end_ += got;
    if (got == 0) {
        atEnd_ = true;
        failed_ = std::ferror(file_) != 0;
        if (failed_) error_ = errno;
    }
    return got > 0;
}

std::optional<LineReader::Line> LineReader::next() {
    for (;;) {
        const char* start = buffer_.data() + begin_;
        const std::size_t buffered = end_ - begin_;
        const auto* feed = static_cast<const char*>(std::memchr(start, '\n', buffered));

        if (skipping_) {
            if (feed != nullptr) {
                begin_ += static_cast<std::size_t>(feed - start) + 1;
                skipping_ = false;
            } else {
                begin_ = end_ = 0;
                if (!fill()) return std::nullopt;
            }
            continue;
        }

        if (feed != nullptr) {
            const auto length = static_cast<std::size_t>(feed - start);
            begin_ += length + 1;
            if (TooLong(start, length)) return Line{{start, kMaxLineLength}, true};
            return Line{{start, length}, false};
        }
        if (buffered > kMaxLineWithReturn) {
            // Hand out the kept part before the buffer is reused for the rest.
            begin_ = end_;
            skipping_ = true;
            return Line{{start, kMaxLineLength}, true};
        }
        if (!fill()) {
            // fill() may have moved the characters to the front of the buffer.
            const std::size_t rest = end_ - begin_;
            if (failed_ || rest == 0) return std::nullopt;
            const char* last = buffer_.data() + begin_;
            begin_ = end_;  // the last line, without a line feed
            if (TooLong(last, rest)) return Line{{last, kMaxLineLength}, true};
            return Line{{last, rest}, false};
        }
    }
}

}  // namespace pellion
