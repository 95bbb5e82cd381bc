// Cuts the byte stream from the host into frames: a frame runs from a '#' to
// the next LF. Bytes outside a frame are line noise and are skipped; a '#'
// inside a frame starts a new one (the host resends whole frames, so a
// partial frame is worthless). The radio takes frames far longer than the
// 278-character program frame, up to kMaxFrameLength; a longer run is cut off
// and reported once, and the reader waits for the next '#'.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pellion::sim {

inline constexpr std::size_t kMaxFrameLength = 1024;  // characters, CR LF included

struct ReceivedFrame {
    std::string text;  // '#' to LF; for an overlong frame its first kMaxFrameLength bytes
    bool overlong{};
};

class FrameReader {
  public:
    // Appends every frame completed by these bytes to out, in order.
    void Feed(std::string_view bytes, std::vector<ReceivedFrame>& out);

  private:
    enum class State { Idle, InFrame, Overlong };
    State state_ = State::Idle;
    std::string partial_;
};

}  // namespace pellion::sim
