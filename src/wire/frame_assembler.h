// Cuts a received byte stream into frames, one byte at a time. A frame runs
// from '#' to LF and needs a CR after at least six characters; characters
// between that CR and the LF stay in the frame. A frame reaching its 80th
// character is dropped silently and the assembler waits for the next '#'.
// State lives between calls, so a frame may arrive in any number of pieces.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "wire/messages.h"

namespace pellion {

class FrameAssembler {
  public:
    enum class Result {
        None,   // byte taken, no frame finished
        Frame,  // frame() holds a good frame
        // frame() holds a frame of more than 10 characters whose text failed
        // the checksum test (a NUL inside cuts the text short)
        BadFrame,
    };

    Result Push(char c);

    // The frame just finished, all its L characters, CR LF included; valid
    // until the next Push.
    std::string_view frame() const { return {buffer_.data(), finishedLength_}; }
    // The frame as text: up to its first NUL, which is all of it unless a NUL
    // byte came inside. Checked, and parsed, only this far.
    std::string_view text() const { return std::string_view(buffer_.data()); }

    // Idle (waiting for '#') with nothing collected.
    bool idle() const { return state_ == State::Idle && length_ == 0; }

  private:
    enum class State { Idle, InFrame, AfterCr };

    void Reset() {
        length_ = 0;
        state_ = State::Idle;
    }
    Result Store(char c, bool last);

    State state_ = State::Idle;
    std::size_t length_ = 0;
    std::size_t finishedLength_ = 0;
    std::array<char, kMaxReceivedFrame + 1> buffer_{};  // a frame and its terminator
};

}  // namespace pellion
