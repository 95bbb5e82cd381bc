/*
 * Runs a small state machine over the bytes one at a time, keeping its state and the partial frame
 * between calls, so a frame may arrive split.
 */
#include "frame_reader.h"

namespace pellion::sim {

void FrameReader::Feed(std::string_view bytes, std::vector<ReceivedFrame>& out) {
    for (char c : bytes) {
        if (c == '#') {
            state_ = State::InFrame;
            partial_.assign(1, c);
            continue;
        }
        if (state_ != State::InFrame) continue;
        partial_ += c;
        if (c == '\n') {
            // A moved-from string has no guaranteed contents, hence the clear before reuse.
            out.push_back({std::move(partial_), false});
            partial_.clear();
            state_ = State::Idle;
        } else if (partial_.size() >= kMaxFrameLength) {
            out.push_back({std::move(partial_), true});
            partial_.clear();
            state_ = State::Overlong;
        }
    }
}

}  // namespace pellion::sim
