/*
 * Runs a three-state machine over single bytes: Push picks the step, Store appends and, on the
 * closing LF, judges the frame. Reset drops what was collected by zeroing the length and leaves
 * the buffer's bytes in place. That is why a finished frame can still be read after the machine
 * has gone back to Idle.
 */
#include "wire/frame_assembler.h"

#include "wire/frame.h"

namespace pellion {
namespace {
constexpr std::size_t kMinLengthBeforeCr = 6;  // the tag
}  // namespace

FrameAssembler::Result FrameAssembler::Push(char c) {
    switch (state_) {
        case State::Idle:
            if (c == '#') {
                length_ = 0;
                state_ = State::InFrame;
                return Store(c, false);
            }
            if (c == '\r' || c == '\n') Reset();
            return Result::None;
        case State::InFrame:
            if (c == '\r') {
                if (length_ < kMinLengthBeforeCr) {
                    Reset();
                    return Result::None;
                }
                state_ = State::AfterCr;
                return Store(c, false);
            }
            if (c == '\n') {
                Reset();
                return Result::None;
            }
            // A '#' here is stored like other characters and does not restart the frame.
            return Store(c, false);
        case State::AfterCr:
            if (c == '\r') {
                Reset();
                return Result::None;
            }
            if (c == '\n') {
                if (length_ < kMinLengthBeforeCr) {
                    Reset();
                    return Result::None;
                }
                return Store(c, true);
            }
            return Store(c, false);
    }
    return Result::None;
}

FrameAssembler::Result FrameAssembler::Store(char c, bool last) {
    // The buffer has one slot more than this limit, so after a full frame the terminator still
    // fits, at index 79.
    if (length_ >= kMaxReceivedFrame) {
        Reset();
        return Result::None;
    }
    buffer_[length_++] = c;
    if (!last) return Result::None;

    // Saved first, because Reset zeroes length_.
    finishedLength_ = length_;
    buffer_[length_] = '\0';
    Reset();
    // A frame is text: a NUL inside ends it, and the test covers the text.
    if (finishedLength_ > kChecksumThreshold && !FrameChecksumMatches(text())) {
        return Result::BadFrame;
    }
    return Result::Frame;
}

}  // namespace pellion
